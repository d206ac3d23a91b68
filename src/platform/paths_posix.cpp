#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

std::string FullPath(const std::string& name) { return FullPath(name, std::string()); }

std::string FullPath(const std::string& name, const std::string& base) {
  std::string path;
  if (!name.empty() && name[0] == '/') {
    path = name;
  } else if (!base.empty()) {
    path = base + "/" + name;
  } else {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
      // A working directory that was removed (or cannot be named) has no absolute path.
      // The name stays relative, so every file operation still goes through the working
      // directory itself instead of the root.
      if (errno != ERANGE || buf.size() > (1u << 20)) return name;
      buf.resize(buf.size() * 2);
    }
    path = std::string(buf.data()) + "/" + name;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty()) return "/";
  // "dir/" names a place inside dir: the output names are made by appending to the
  // path, and without the separator they would land beside the directory instead.
  if (!name.empty() && name.back() == '/') out += '/';
  return out;
}

std::optional<CFileIdentity> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return CFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void DeleteFileQuietly(const std::string& path) { ::unlink(path.c_str()); }

bool DeleteFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
}

bool FileNamesIgnoreCase() { return false; }
