# The service origin setting, brought to the one spelling every part of the
# build uses: the text the program parses, the notices grant's address
# pattern and the start page's script are all generated from its result.

# The rule a setting must follow, as the configure step states it.
set(VARNEL_SERVICE_ORIGIN_RULE
  "write it as https://HOST or https://HOST:PORT: the scheme https; an ASCII host name \
(an internationalised name in its xn-- form) or an IPv4 address a.b.c.d; an optional port \
from 0 to 65535; nothing after (no path, query, fragment or user name). Letters may be in \
any case and one trailing \"/\" is allowed")

# varnel_service_origin(<prefix> <setting>)
#
# Sets <prefix>_TEXT to the origin's ASCII serialisation, as the URL parser
# would serialise the parsed setting: scheme and host in lower case, no
# trailing "/", no default port (443), no leading zeros in the port; and
# <prefix>_HOST to its host. A setting outside the rule sets both to "" and
# <prefix>_ERROR to what is wrong with it (else <prefix>_ERROR is "").
# Forms the parser would read differently from their text (a number with
# leading zeros or in hexadecimal as the last label, an IPv6 address) are
# refused rather than guessed at.
function(varnel_service_origin prefix setting)
  set(${prefix}_TEXT "" PARENT_SCOPE)
  set(${prefix}_HOST "" PARENT_SCOPE)
  string(TOLOWER "${setting}" text)
  if(NOT text MATCHES "^https://")
    set(${prefix}_ERROR "does not begin with https://" PARENT_SCOPE)
    return()
  endif()
  if(text MATCHES "^https://.+/$")
    string(REGEX REPLACE "/$" "" text "${text}")
  endif()
  if(NOT text MATCHES "^https://([^:/?#@]*)(:([^/?#@]*))?$")
    set(${prefix}_ERROR "has something after the host and port" PARENT_SCOPE)
    return()
  endif()
  set(host "${CMAKE_MATCH_1}")
  set(has_port "${CMAKE_MATCH_2}")
  set(port "${CMAKE_MATCH_3}")

  if(host STREQUAL "")
    set(${prefix}_ERROR "has no host" PARENT_SCOPE)
    return()
  endif()
  if(NOT host MATCHES "^[a-z0-9.-]+$")
    set(${prefix}_ERROR "has a host that is not an ASCII host name or IPv4 address" PARENT_SCOPE)
    return()
  endif()
  set(label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
  if(NOT host MATCHES "^${label}(\\.${label})*$")
    set(${prefix}_ERROR "has a host with an empty label or a label that begins or ends with \"-\"" PARENT_SCOPE)
    return()
  endif()
  # A host whose last label is a number (decimal, or hexadecimal after "0x")
  # is read as an IPv4 address; only the plain dotted form reads as written.
  string(REGEX MATCH "[^.]+$" last "${host}")
  if(last MATCHES "^[0-9]+$" OR last MATCHES "^0x[0-9a-f]*$")
    set(part "(0|[1-9][0-9]?[0-9]?)")
    set(ipv4 FALSE)
    if(host MATCHES "^${part}\\.${part}\\.${part}\\.${part}$")
      set(ipv4 TRUE)
      foreach(n IN ITEMS "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}")
        if(n GREATER 255)
          set(ipv4 FALSE)
        endif()
      endforeach()
    endif()
    if(NOT ipv4)
      set(${prefix}_ERROR "has a host that ends in a number but is not an IPv4 address a.b.c.d \
(four decimal numbers from 0 to 255, no leading zeros)" PARENT_SCOPE)
      return()
    endif()
  endif()

  if(has_port)
    if(NOT port MATCHES "^0*([0-9]+)$")
      set(${prefix}_ERROR "has a port that is not a number" PARENT_SCOPE)
      return()
    endif()
    set(port "${CMAKE_MATCH_1}")
    string(LENGTH "${port}" digits)
    if(digits GREATER 5 OR port GREATER 65535)
      set(${prefix}_ERROR "has a port above 65535" PARENT_SCOPE)
      return()
    endif()
  endif()

  set(${prefix}_ERROR "" PARENT_SCOPE)
  set(${prefix}_HOST "${host}" PARENT_SCOPE)
  if(port STREQUAL "" OR port EQUAL 443)
    set(${prefix}_TEXT "https://${host}" PARENT_SCOPE)
  else()
    set(${prefix}_TEXT "https://${host}:${port}" PARENT_SCOPE)
  endif()
endfunction()
