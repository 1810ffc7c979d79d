/*
 * Creates a uniquely named directory under the system temporary path and deletes it with
 * everything in it on destruction.
 */
#include "TempDir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace karvel::service::server::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "karvel-svc-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the created path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are put in ignored so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace karvel::service::server::testing
