# The client's base URL is fixed when it is built, so a wrong one is refused here: read by the
# request layer's URL pattern, a misspelt scheme would otherwise make a plain-text client for a
# host named after it.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Sets out to what is wrong with url as the base URL, or to the empty text.
function(karvel_api_url_problem url out)
  # The request layer refuses blanks and control characters; a quotation mark or backslash
  # would break the text the URL is compiled into.
  set(refused "\"\\\\")
  foreach(code RANGE 1 32)
    string(ASCII ${code} character)
    string(APPEND refused "${character}")
  endforeach()
  string(ASCII 127 delete)
  string(APPEND refused "${delete}")

  # Read as the request layer reads it; an empty scheme means the pattern took the scheme for
  # a host.
  string(REGEX MATCH "^(https?://)?([a-zA-Z.0-9_-]+)(:[0-9]+)?(.*)$" read "${url}")
  set(scheme "${CMAKE_MATCH_1}")
  set(portGroup "${CMAKE_MATCH_3}")
  # Leading zeros are allowed, as the request layer reads the port.
  string(REGEX REPLACE "^:0*" "" port "${portGroup}")
  string(LENGTH "${port}" digits)

  set(problem "")
  if(NOT url MATCHES "^https?://")
    set(problem "must begin with \"https://\" or \"http://\"")
  elseif(url MATCHES "[${refused}]")
    set(problem "must not hold blanks, control characters, quotation marks or backslashes")
  elseif(read STREQUAL "" OR scheme STREQUAL "")
    set(problem "must be a scheme, a host of letters, digits, dots, underscores and hyphens, "
                "an optional port and a path")
  elseif(portGroup AND (digits EQUAL 0 OR digits GREATER 5 OR port GREATER 65535))
    set(problem "must have a port from 1 to 65535")
  endif()
  string(JOIN "" problem ${problem})
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Stops CMake with the problem when url is not a usable base URL.
function(karvel_check_api_url url)
  karvel_api_url_problem("${url}" problem)
  if(problem)
    message(FATAL_ERROR "KARVEL_API_URL \"${url}\" ${problem}.")
  endif()
endfunction()

# Run as a script (cmake -DKARVEL_API_URL=... -P ApiUrl.cmake), it checks that one URL.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  karvel_check_api_url("${KARVEL_API_URL}")
endif()
