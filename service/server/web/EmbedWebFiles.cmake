# Writes OUTPUT, a C++ source holding the files of the watch page, run at build time:
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DASSETS=a.css,b.js -DPAGES=p.html -P EmbedWebFiles.cmake
# Each asset is served at /assets/<first 16 hex digits of its SHA-256>/<name>, so its URL changes
# with its bytes and it may be cached for good. Pages name assets as {{asset:NAME}}, replaced here
# by that URL; pages are not served as files of their own.
cmake_minimum_required(VERSION 3.25)

set(delimiter "karvel_web_file")
string(REPLACE "," ";" ASSETS "${ASSETS}")
string(REPLACE "," ";" PAGES "${PAGES}")

function(content_type name out)
    if(name MATCHES "\\.html$")
        set(${out} "text/html; charset=utf-8" PARENT_SCOPE)
    elseif(name MATCHES "\\.css$")
        set(${out} "text/css; charset=utf-8" PARENT_SCOPE)
    elseif(name MATCHES "\\.js$")
        set(${out} "text/javascript; charset=utf-8" PARENT_SCOPE)
    elseif(name MATCHES "\\.svg$")
        set(${out} "image/svg+xml" PARENT_SCOPE)
    else()
        message(FATAL_ERROR "no content type known for ${name}")
    endif()
endfunction()

set(entries "")
set(bodies "")
set(index 0)

# Appends one file to the table; its text is passed by the name of the variable holding it.
function(add_entry name path body_variable)
    set(body "${${body_variable}}")
    string(FIND "${body}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${name} holds the raw string delimiter")
    endif()
    content_type("${name}" type)
    string(APPEND bodies "constexpr char kBody${index}[] = R\"${delimiter}(${body})${delimiter}\";\n")
    string(APPEND entries "    {\"${name}\", \"${path}\", \"${type}\", {kBody${index}, sizeof kBody${index} - 1}},\n")
    math(EXPR index "${index} + 1")
    set(bodies "${bodies}" PARENT_SCOPE)
    set(entries "${entries}" PARENT_SCOPE)
    set(index "${index}" PARENT_SCOPE)
endfunction()

set(replacements "")
foreach(name IN LISTS ASSETS)
    file(READ "${SOURCE_DIR}/${name}" body)
    file(SHA256 "${SOURCE_DIR}/${name}" hash)
    string(SUBSTRING "${hash}" 0 16 hash)
    set(path "/assets/${hash}/${name}")
    set(url_${name} "${path}")
    add_entry("${name}" "${path}" body)
endforeach()

foreach(name IN LISTS PAGES)
    file(READ "${SOURCE_DIR}/${name}" body)
    string(REGEX MATCHALL "{{asset:[^}]+}}" named "${body}")
    foreach(placeholder IN LISTS named)
        string(REGEX REPLACE "{{asset:([^}]+)}}" "\\1" asset "${placeholder}")
        if(NOT DEFINED url_${asset})
            message(FATAL_ERROR "${name} names ${asset}, which is not an asset")
        endif()
        string(REPLACE "${placeholder}" "${url_${asset}}" body "${body}")
    endforeach()
    add_entry("${name}" "" body)
endforeach()

set(source "// Generated from service/server/web/files by EmbedWebFiles.cmake at build time; do not edit.
#include \"WebFiles.h\"

namespace karvel::service::server {
namespace {

${bodies}
constexpr WebFile kFiles[] = {
${entries}};

}  // namespace

std::span<const WebFile> webFiles() {
    return kFiles;
}

}  // namespace karvel::service::server
")
# Written only when it changed, so that nothing is rebuilt for nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL source)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
