#pragma once

#include <sqlite3.h>

#include <filesystem>

namespace karvel::service::server::testing {

// Another process holds the database's write lock, as a long write or a backup would.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const std::filesystem::path& file) {
        sqlite3_open(file.c_str(), &db_);
        locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLockHolder() { release(); }
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;
    bool locked() const { return locked_; }
    void release() {
        if (db_ != nullptr) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

}  // namespace karvel::service::server::testing
