// The calls of the three interfaces on one driver object as the stress tests make them: each
// gives its status (and what it handed out, as plain values), and every string the driver
// hands out is released at once, so that a test can count the task allocator back to zero.
// WholeSession runs one whole job the way a host does.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fci/fci.h"
#include "host/instrument/upload_run.h"
#include "platform/task_memory.h"
#include "sim/field_run.h"
#include "sim/memory_store.h"
#include "tests/support/pressure_tag.h"
#include "tests/support/wide_text.h"

namespace testsupport {

constexpr auto kNoStatus = static_cast<tagFCISTATUS>(-1);

// A task-allocated string from the driver as 8-bit text, released; empty optional for null.
inline std::optional<std::string> TakeText(LPWSTR text) {
  if (text == nullptr) return std::nullopt;
  std::string narrow = Narrow(text);
  CoTaskMemFree(text);
  return narrow;
}

class DriverCalls {
 public:
  // Takes references of its own on the object's three interfaces.
  explicit DriverCalls(IUnknown* object) {
    void* out = nullptr;
    if (object->QueryInterface(IID_ICalibratorInfo, &out) == S_OK) info_ = static_cast<ICalibratorInfo*>(out);
    if (object->QueryInterface(IID_ICalibratorDownload, &out) == S_OK) {
      download_ = static_cast<ICalibratorDownload*>(out);
    }
    if (object->QueryInterface(IID_ICalibratorUpload, &out) == S_OK) upload_ = static_cast<ICalibratorUpload*>(out);
  }
  ~DriverCalls() {
    if (info_ != nullptr) info_->Release();
    if (download_ != nullptr) download_->Release();
    if (upload_ != nullptr) upload_->Release();
  }
  DriverCalls(const DriverCalls&) = delete;
  DriverCalls& operator=(const DriverCalls&) = delete;

  bool ok() const { return info_ != nullptr && download_ != nullptr && upload_ != nullptr; }

  struct Opened {
    tagFCISTATUS status = kNoStatus;
    LONG session = -1;
    LONG capabilities = -1;
  };
  Opened Open(std::int32_t port = 1) {
    Opened opened;
    info_->Open(port, &opened.session, &opened.capabilities, &opened.status);
    return opened;
  }
  tagFCISTATUS Close(LONG session) {
    tagFCISTATUS status = kNoStatus;
    info_->Close(session, &status);
    return status;
  }

  struct Identity {
    tagFCISTATUS status = kNoStatus;
    HRESULT result = E_UNEXPECTED;
    std::optional<std::string> manufacturer;
    std::optional<std::string> model;
    std::optional<std::string> serial;
  };
  Identity GetId(LONG session) {
    Identity id;
    LPWSTR manufacturer = nullptr;
    LPWSTR model = nullptr;
    LPWSTR serial = nullptr;
    id.result = info_->GetId(session, &manufacturer, &model, &serial, &id.status);
    id.manufacturer = TakeText(manufacturer);
    id.model = TakeText(model);
    id.serial = TakeText(serial);
    return id;
  }

  struct Count {
    tagFCISTATUS status = kNoStatus;
    std::int32_t count = -1;
  };
  Count GetTestResultsCount(LONG session) {
    Count count;
    info_->GetTestResultsCount(session, &count.count, &count.status);
    return count;
  }
  tagFCISTATUS ClearMemory(LONG session) {
    tagFCISTATUS status = kNoStatus;
    info_->ClearMemory(session, &status);
    return status;
  }

  tagFCISTATUS StartDownloading(LONG session) {
    tagFCISTATUS status = kNoStatus;
    download_->StartDownloading(session, nullptr, &status);
    return status;
  }
  struct Downloaded {
    tagFCISTATUS status = kNoStatus;
    std::optional<std::string> location;
  };
  Downloaded DownloadTag(LONG session, TagFixture& tag) {
    Downloaded downloaded;
    LPWSTR location = nullptr;
    download_->DownloadTag(session, const_cast<LPWSTR>(OrNull(tag.tag)), const_cast<LPWSTR>(OrNull(tag.serial)),
                           &tag.comm, &tag.in, &tag.out, &tag.relation, &tag.test,
                           const_cast<LPWSTR>(OrNull(tag.setup)), const_cast<LPWSTR>(OrNull(tag.cleanup)), &location,
                           &downloaded.status);
    downloaded.location = TakeText(location);
    return downloaded;
  }
  tagFCISTATUS FinishDownloading(LONG session) {
    tagFCISTATUS status = kNoStatus;
    download_->FinishDownloading(session, &status);
    return status;
  }
  tagFCISTATUS AbortDownload(LONG session) {
    tagFCISTATUS status = kNoStatus;
    download_->AbortDownload(session, &status);
    return status;
  }

  // StartUploading, UploadNextTag until the end, FinishUploading.
  host::UploadRun Upload(LONG session) {
    return host::RunUpload(*upload_, session, [](const char*, tagFCISTATUS) {});
  }

  ICalibratorInfo* info() const { return info_; }

 private:
  ICalibratorInfo* info_ = nullptr;
  ICalibratorDownload* download_ = nullptr;
  ICalibratorUpload* upload_ = nullptr;
};

// One uploaded tag as text, every value it carries, for comparing a tag with the one a sound
// run gave and for showing how they differ.
inline std::string TagText(const host::UploadedTag& tag) {
  std::ostringstream out;
  out.precision(17);
  auto text = [&](const char* name, const std::optional<std::string>& value) {
    out << name << '=' << (value ? '"' + *value + '"' : std::string("null")) << '\n';
  };
  auto record = [&](const char* name, const std::optional<host::UploadedResult>& r) {
    if (!r) {
      out << name << "=none\n";
      return;
    }
    out << name << ": in " << r->input_lrv << ".." << r->input_urv << " unit " << r->input_units << ", out "
        << r->output_lrv << ".." << r->output_urv << " unit " << r->output_units << ", relation " << r->relationship
        << ", points " << r->num_points << ", ambient " << r->ambient_temperature << " unit " << r->ambient_units
        << ", date " << r->test_date.wYear << '-' << r->test_date.wMonth << '-' << r->test_date.wDay << ' '
        << r->test_date.wHour << ':' << r->test_date.wMinute << ':' << r->test_date.wSecond << '\n';
    for (const host::UploadedPoint& p : r->points) out << "  " << p.input << " -> " << p.output << '\n';
    text("  aux manufacturer", r->aux_manufacturer);
    text("  aux model", r->aux_model);
    text("  aux serial", r->aux_serial);
  };
  out << "status=" << tag.status << " temperature_std=" << tag.temperature_std << " comm=" << tag.comm_type << '\n';
  text("location", tag.location);
  text("tag", tag.tag);
  text("serial", tag.serial);
  text("technician", tag.technician);
  text("service note", tag.service_note);
  record("as found", tag.as_found);
  record("as left", tag.as_left);
  return out.str();
}

// What one whole session gave at each step.
struct SessionOutcome {
  DriverCalls::Opened open;
  DriverCalls::Identity id;
  tagFCISTATUS start_download = kNoStatus;
  std::vector<DriverCalls::Downloaded> downloads;
  tagFCISTATUS finish_download = kNoStatus;
  host::UploadRun upload;
  tagFCISTATUS close = kNoStatus;
};

// Open, identify, download `tags`, the technician's field run on `memory` (between the
// download and the upload, as in the field), upload everything, close. A session that does
// not open is closed at once, as a host does, so that the port is released.
inline SessionOutcome WholeSession(DriverCalls& calls, sim::MemoryStore& memory, std::vector<TagFixture>& tags,
                                   std::uint64_t seed) {
  SessionOutcome outcome;
  outcome.open = calls.Open();
  if (outcome.open.status != FCI_OK) {
    outcome.close = calls.Close(outcome.open.session);
    return outcome;
  }
  const LONG session = outcome.open.session;
  outcome.id = calls.GetId(session);
  outcome.start_download = calls.StartDownloading(session);
  for (TagFixture& tag : tags) outcome.downloads.push_back(calls.DownloadTag(session, tag));
  outcome.finish_download = calls.FinishDownloading(session);
  sim::FieldRunOptions field;
  field.seed = seed;
  sim::RunField(memory, field);
  outcome.upload = calls.Upload(session);
  outcome.close = calls.Close(session);
  return outcome;
}

}  // namespace testsupport
