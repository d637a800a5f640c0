#include "host/report/report_pdf.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "host/results/text_file.h"
#include "platform/file_sync.h"
#include "platform/process.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Chromium takes a few seconds to start and print a few pages; a minute means it hangs.
constexpr auto kPrintTimeout = std::chrono::seconds(60);
constexpr std::size_t kMessagesKept = 6;

bool Executable(const fs::path& path) {
  std::error_code code;
  const fs::file_status status = fs::status(path, code);
  return !code && fs::is_regular_file(status) &&
         (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
             fs::perms::none;
}

// A new, empty folder for Chromium's profile and the page it prints, removed when it goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const fs::path& beside) {
    std::random_device random;
    std::error_code code;
    for (int attempt = 0; attempt < 50 && path_.empty(); ++attempt) {
      const fs::path candidate = beside / (".fci-chromium-" + std::to_string(random()));
      if (fs::create_directory(candidate, code)) path_ = candidate;
    }
  }
  ~ScratchFolder() {
    std::error_code code;
    if (!path_.empty()) fs::remove_all(path_, code);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string FileUrl(const fs::path& path) {
  // Percent-encode everything but the plain characters of a path.
  std::string url = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace

std::optional<std::string> FindChromium() {
  if (const char* chosen = std::getenv("FCI_CHROMIUM"); chosen != nullptr && chosen[0] != '\0') {
    if (Executable(chosen)) return std::string(chosen);
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const std::string folders(path);
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    std::size_t begin = 0;
    while (begin <= folders.size()) {
      const std::size_t end = std::min(folders.find(':', begin), folders.size());
      const std::string folder = folders.substr(begin, end - begin);
      if (!folder.empty()) {
        const fs::path candidate = fs::path(folder) / name;
        if (Executable(candidate)) return candidate.string();
      }
      begin = end + 1;
    }
  }
  return std::nullopt;
}

namespace {

// HOME and the XDG folders of configuration and cache set to `folder` for as long as it lives.
class HomeForChild {
 public:
  explicit HomeForChild(const fs::path& folder) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      static_cast<void>(platform::SetEnvironment(name, (folder / "home").string()));
    }
  }
  ~HomeForChild() {
    for (const auto& [name, value] : saved_) {
      static_cast<void>(value ? platform::SetEnvironment(name, *value) : platform::UnsetEnvironment(name));
    }
  }
  HomeForChild(const HomeForChild&) = delete;
  HomeForChild& operator=(const HomeForChild&) = delete;

 private:
  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

bool PrintToPdf(const std::string& chromium, const std::string& html, const std::string& pdf_path, std::string& error) {
  std::error_code code;
  const fs::path pdf = fs::absolute(pdf_path, code);
  if (code) {
    error = "cannot resolve " + pdf_path + ": " + code.message();
    return false;
  }
  // Printed beside the target first, so that a failed print leaves the target untouched.
  const fs::path partial = pdf.parent_path() / ("." + pdf.filename().string() + ".partial");
  ScratchFolder scratch(pdf.parent_path());
  if (scratch.path().empty()) {
    error = "cannot make a profile folder for Chromium in " + pdf.parent_path().string();
    return false;
  }
  const fs::path page = scratch.path() / "report.html";
  if (!WriteTextFile(page.string(), html, &error)) return false;
  std::vector<std::string> arguments = {
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + (scratch.path() / "profile").string(),
      "--no-pdf-header-footer",
      "--print-to-pdf=" + partial.string(),
  };
  // Chromium refuses to start as root with its sandbox on; ordinary users keep it.
  if (platform::IsSuperuser()) arguments.push_back("--no-sandbox");
  arguments.push_back(FileUrl(page));

  fs::remove(partial, code);
  std::unique_ptr<platform::ChildProcess> child;
  {
    // Chromium keeps crash-report settings and a configuration cache under the home folder
    // whatever its profile folder is; pointed at the scratch folder, it leaves the user's home
    // as it was. The child takes the environment as it starts, after which this process's
    // own comes back.
    const HomeForChild home(scratch.path());
    child = platform::ChildProcess::Start(chromium, arguments, error, platform::ChildErrors::kWithOutput);
  }
  if (child == nullptr) return false;
  std::deque<std::string> messages;
  const auto deadline = std::chrono::steady_clock::now() + kPrintTimeout;
  std::string line;
  while (!child->ended() && std::chrono::steady_clock::now() < deadline) {
    if (child->ReadLine(line, 1000)) {
      messages.push_back(line);
      if (messages.size() > kMessagesKept) messages.pop_front();
    }
  }
  const bool timed_out = !child->ended();
  if (timed_out) child->Stop(2000);
  const int status = timed_out ? -1 : child->Wait();
  const bool printed = status == 0 && fs::is_regular_file(partial, code) && fs::file_size(partial, code) > 0 && !code;
  if (!printed) {
    error = timed_out ? "Chromium did not finish within " + std::to_string(kPrintTimeout.count()) + " s"
                      : "Chromium exited with status " + std::to_string(status) + " without a PDF";
    for (const std::string& message : messages) error += "\n  " + message;
    fs::remove(partial, code);
    return false;
  }
  std::string why;
  if (!platform::SyncFileToDisk(partial.string(), why)) {
    error = "cannot flush the PDF to the disk at " + partial.string() + ": " + why;
    fs::remove(partial, code);
    return false;
  }
  fs::rename(partial, pdf, code);
  if (code) {
    error = "cannot move the PDF into place at " + pdf.string() + ": " + code.message();
    fs::remove(partial, code);
    return false;
  }
  platform::SyncFolderToDisk(pdf.parent_path().string());
  return true;
}

}  // namespace host
