# The configure-time check of KARVEL_API_URL, run on each case as CMake runs it: a script that
# stops with an error for a wrong URL. Run: cmake -DMODULE=cmake/ApiUrl.cmake -P this file.
cmake_minimum_required(VERSION 3.25)
string(ASCII 9 tab)
set(accepted
    "https://localhost:8443/api"
    "http://127.0.0.1/api"
    "https://game-1.example_host.org:65535/api/v2"
    "https://localhost"
    "https://localhost:00443/api")
# Each case: the URL, then a part of the message it must stop with.
set(refused
    "HTTPS://localhost:8443/api" "must begin with \"https://\" or \"http://\""
    "localhost:8443/api" "must begin with"
    "ftp://localhost/api" "must begin with"
    "" "must begin with"
    "https:///api" "must be a scheme, a host"
    "https://:8443/api" "must be a scheme, a host"
    "https://local host/api" "must not hold blanks"
    "https://localhost/a${tab}b" "must not hold blanks"
    "https://localhost/say\"hi\"" "quotation marks"
    "https://localhost/a\\b" "backslashes"
    "https://localhost:0/api" "port from 1 to 65535"
    "https://localhost:65536/api" "port from 1 to 65535"
    "https://localhost:99999999999999999999/api" "port from 1 to 65535")

function(check url)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DKARVEL_API_URL=${url}" -P "${MODULE}"
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  set(result ${result} PARENT_SCOPE)
  # CMake wraps its messages: compare them as one line.
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  set(error "${error}" PARENT_SCOPE)
endfunction()

foreach(url IN LISTS accepted)
  check("${url}")
  if(NOT result EQUAL 0)
    message(SEND_ERROR "refused \"${url}\": ${error}")
  endif()
endforeach()

list(LENGTH refused length)
math(EXPR last "${length} - 1")
foreach(at RANGE 0 ${last} 2)
  math(EXPR next "${at} + 1")
  list(GET refused ${at} url)
  list(GET refused ${next} expected)
  check("${url}")
  string(FIND "${error}" "${expected}" found)
  if(result EQUAL 0 OR found EQUAL -1)
    message(SEND_ERROR "\"${url}\": expected a stop with \"${expected}\", got ${result}: ${error}")
  endif()
endforeach()
