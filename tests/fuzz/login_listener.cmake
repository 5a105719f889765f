# The sign-in listener's request judging: bytes of one receive in, a 200/404
# decision out; see login_listener_fuzz.cpp for the properties checked.
find_package(ICU REQUIRED COMPONENTS uc)

# The judging and the url layer it parses with are compiled into the target.
varnel_fuzz_target(login_listener_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/login_listener_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/login_request.cpp
    ${PROJECT_SOURCE_DIR}/platform/secret.cpp ${PROJECT_SOURCE_DIR}/platform/secret_posix.cpp
  COMPILED_IN varnel_url
  LIBS varnel_base ICU::uc
  SECONDS 60)

# Seeds: requests a browser sends, and near misses of each check.
set(login_seed_dir ${CMAKE_CURRENT_BINARY_DIR}/login_listener_fuzz-corpus)
set(login_seed_code "Zm9vYmFyYmF6cXV4LWNvZGVfMTIz")
set(login_seeds
  "GET /cb?code=${login_seed_code} HTTP/1.1\r\nHost: 127.0.0.1:49152\r\nAccept: text/html\r\n\r\n"
  "GET /cb?state=x&code=${login_seed_code}&code=x HTTP/1.1\r\n\r\n"
  "GET /a/../cb?%63ode=%5F${login_seed_code} HTTP/1.1\r\n\r\n"
  "get /cb/?code=${login_seed_code}+x HTTP/1.1\n\n"
  " \tGET　/cb?code=${login_seed_code}"
  "GET :99999/cb?code=short HTTP/1.1\r\n"
  "POST /cb HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
set(login_seed_index 0)
foreach(seed IN LISTS login_seeds)
  math(EXPR login_seed_index "${login_seed_index} + 1")
  file(WRITE ${login_seed_dir}/seed-${login_seed_index} "${seed}")
endforeach()
