#pragma once

// The files of the watch page, built into the binary (the table is generated at build time).

#include <span>
#include <string_view>

namespace karvel::service::server {

struct WebFile {
    std::string_view name;         // the file's name under web/files
    std::string_view path;         // where it is served, named by its content; empty for a page
    std::string_view contentType;  // the Content-Type header
    std::string_view body;
};

std::span<const WebFile> webFiles();

}  // namespace karvel::service::server
