// Tests that run the station in a directory of their own, and the few file-system steps they
// need around it.
#pragma once
#include <functional>
#include <string>

// Changes into `dir` for the life of the object and back to where it was afterwards.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& dir);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    bool Ok() const { return ok_; }

  private:
    std::string saved_;
    bool ok_ = false;
};

// Files written while it lives cannot grow past `bytes`: a full disk, as writes see it.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    unsigned long saved_cur_ = 0;
    void (*saved_handler_)(int) = nullptr;
};

void MakeDirectory(const std::string& path);
void SetPermissions(const std::string& path, unsigned mode);

// Runs `body` in a child process that holds no root privileges and returns its exit status
// (the value `body` returned), or -1 when the privileges could not be dropped.
int RunUnprivileged(const std::function<int()>& body);
