# The configure step's normalisation of the service origin setting:
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P service_origin_test.cmake
# A table of settings and what each becomes (its canonical text and host, or
# the reason it is refused), then one real configure with a refused setting,
# which must stop with the rule.
include(${SOURCE_DIR}/cmake/service_origin.cmake)

set(failures 0)
function(check name setting expected_text expected_host expected_error)
  varnel_service_origin(got "${setting}")
  if(NOT got_TEXT STREQUAL expected_text OR NOT got_HOST STREQUAL expected_host
     OR NOT got_ERROR STREQUAL expected_error)
    message(SEND_ERROR "${name}: \"${setting}\" gave text \"${got_TEXT}\", host \"${got_HOST}\", "
                       "error \"${got_ERROR}\"; expected \"${expected_text}\", \"${expected_host}\", "
                       "\"${expected_error}\"")
  endif()
endfunction()

# Accepted settings and their one spelling.
check("canonical" "https://varnel.app" "https://varnel.app" "varnel.app" "")
check("upper case and a trailing slash" "https://Example.COM/" "https://example.com" "example.com" "")
check("upper-case scheme" "HTTPS://example.com" "https://example.com" "example.com" "")
check("default port" "https://example.com:443" "https://example.com" "example.com" "")
check("default port with leading zeros" "https://example.com:0443/" "https://example.com" "example.com" "")
check("other port" "https://127.0.0.1:47443" "https://127.0.0.1:47443" "127.0.0.1" "")
check("port with leading zeros" "https://127.0.0.1:008443" "https://127.0.0.1:8443" "127.0.0.1" "")
check("port 0" "https://example.com:0" "https://example.com:0" "example.com" "")
check("highest port" "https://example.com:65535" "https://example.com:65535" "example.com" "")
check("internationalised name in xn-- form" "https://xn--r8jz45g.jp" "https://xn--r8jz45g.jp" "xn--r8jz45g.jp" "")
check("digits in a label" "https://a1.example-2.com" "https://a1.example-2.com" "a1.example-2.com" "")

# Refused settings: each with what is wrong.
set(after "has something after the host and port")
set(not_ascii "has a host that is not an ASCII host name or IPv4 address")
set(number "has a host that ends in a number but is not an IPv4 address a.b.c.d \
(four decimal numbers from 0 to 255, no leading zeros)")
check("http" "http://example.com" "" "" "does not begin with https://")
check("no scheme" "example.com" "" "" "does not begin with https://")
check("path" "https://example.com/app" "" "" "${after}")
check("two trailing slashes" "https://example.com//" "" "" "${after}")
check("query" "https://example.com?x=1" "" "" "${after}")
check("fragment" "https://example.com#top" "" "" "${after}")
check("user name" "https://user@example.com" "" "" "${after}")
check("empty host" "https://" "" "" "has no host")
check("empty host before a port" "https://:8443" "" "" "has no host")
check("non-ASCII host" "https://例え.jp" "" "" "${not_ascii}")
check("IPv6 address" "https://[::1]:8443" "" "" "${not_ascii}")
check("percent-encoded host" "https://ex%41mple.com" "" "" "${not_ascii}")
check("backslash" "https://example.com\\app" "" "" "${not_ascii}")
check("space" "https://exa mple.com" "" "" "${not_ascii}")
check("underscore" "https://my_host.example" "" "" "${not_ascii}")
set(label "has a host with an empty label or a label that begins or ends with \"-\"")
check("trailing dot" "https://example.com." "" "" "${label}")
check("empty label" "https://example..com" "" "" "${label}")
check("label beginning with -" "https://-example.com" "" "" "${label}")
check("label ending with -" "https://example-.com" "" "" "${label}")
check("IPv4 with a leading zero" "https://127.0.0.01" "" "" "${number}")
check("short IPv4" "https://127.1" "" "" "${number}")
check("IPv4 part above 255" "https://256.0.0.1" "" "" "${number}")
check("number as the last label" "https://example.123" "" "" "${number}")
check("hexadecimal last label" "https://0x7f.0.0.1" "" "" "${number}")
check("hexadecimal number as the last label" "https://example.0x1f" "" "" "${number}")
check("empty port" "https://example.com:" "" "" "has a port that is not a number")
check("port with a sign" "https://example.com:+80" "" "" "has a port that is not a number")
check("port above 65535" "https://example.com:65536" "" "" "has a port above 65535")
check("very long port" "https://example.com:0000000000080800" "" "" "has a port above 65535")

# The configure step stops on a refused setting and names the rule.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} "-DVARNEL_SERVICE_ORIGIN=https://Example.COM/app"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${WORK_DIR})
string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
if(result EQUAL 0)
  message(SEND_ERROR "the configure step accepted https://Example.COM/app")
elseif(NOT output MATCHES "VARNEL_SERVICE_ORIGIN \"https://Example.COM/app\" has something after the host and port; write it as https://HOST or https://HOST:PORT")
  message(SEND_ERROR "the configure step refused https://Example.COM/app without naming the rule: ${output}")
endif()
