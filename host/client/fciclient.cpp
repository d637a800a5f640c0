// The C functions of libfciclient over the driver's interfaces. Every call into a driver object
// runs under one lock of the process (the driver objects share one serial port and the driver
// takes no lock of its own), and a handle refuses a second thread while one is inside a call.
#include "host/client/fciclient.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "fci/fci.h"
#include "host/calibration/tag_limits.h"
#include "host/tags/tag_file_limits.h"
#include "host/instrument/driver_activation.h"
#include "host/instrument/download_run.h"
#include "host/instrument/driver_line.h"
#include "host/instrument/line_watch.h"
#include "host/instrument/open_failure.h"
#include "host/instrument/status_text.h"
#include "host/results/checked_tag.h"
#include "host/results/result_values.h"
#include "host/results/status_names.h"
#include "host/instrument/upload_call.h"
#include "host/results/uploaded_tag.h"
#include "host/tags/tag_checks.h"
#include "host/tags/tag_file.h"
#include "platform/activation.h"
#include "platform/serial_device.h"
#include "platform/task_memory.h"

// One driver object seen through several interfaces, each held as a reference that must be
// released. fcic_create hands out a handle only with info, download and upload set, so the calls
// use those three without a null test, while line may be null. open, session, port and firmware
// are set together when fcic_open succeeds. The limits do not depend on a session and stay through
// fcic_close.
struct fcic_driver {
  ICalibratorInfo* info = nullptr;
  ICalibratorDownload* download = nullptr;
  ICalibratorUpload* upload = nullptr;
  IDriverLine* line = nullptr;  // the driver's line, lent to the watch; null for a driver without it
  bool open = false;
  LONG session = 0;
  int port = 0;
  std::string firmware;  // as the instrument reported it while the session opened
  // Atomic because a second thread tests it before it takes g_calls.
  std::atomic<bool> busy{false};
  host::TagLimitBook limits;
};

struct fcic_tags {
  std::vector<TagDefinition> tags;
  std::string source;  // the file, or "the tags given", for the reasons of missing limits
};

namespace {

using host::StatusSentence;

// The text of this thread's last failure. A call that succeeds leaves it as it was, so it means
// something only after a failure status.
thread_local std::string t_message;

// One driver call at a time in the process; the watch sees the line of every Open.
std::mutex g_calls;
// Shared by all handles and guarded by g_calls; what it holds belongs to the latest fcic_open of
// whichever handle.
host::LineWatch g_watch;
host::LineWatchSink g_sink{g_watch};
// Handles alive, counted under g_calls. The one that brings it to 0 takes the watch off the
// driver's line.
int g_handles = 0;

// What the library handed out, each with what frees it, for fcic_free.
std::mutex g_owned_lock;
// Keyed by the very pointer the caller got, which may lie inside a larger block that the stored
// function deletes.
std::unordered_map<const void*, std::function<void()>> g_owned;

void Own(const void* object, std::function<void()> free) {
  const std::lock_guard lock(g_owned_lock);
  g_owned[object] = std::move(free);
}

// Returns the status it was given, so a caller can store the text and return in one statement. The
// driver's own status codes pass through here unchanged, next to the FCIC_ ones.
fcic_status Fail(fcic_status status, std::string message) {
  t_message = std::move(message);
  return status;
}

// Puts a line break between the lines and none at the end: "a" and "b" become "a\nb".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// "WHAT: SENTENCE", as fci says a call failed.
fcic_status FailedCall(const std::string& what, tagFCISTATUS status) {
  return Fail(status, what + ": " + StatusSentence(status));
}

// The outcome of a driver method: its status, or FCIC_CALL_FAILED when the method itself
// returned a failure.
fcic_status Outcome(const char* method, HRESULT hr, tagFCISTATUS status, const std::string& what) {
  // A failed HRESULT is looked at first, since the method may then have left the status as it was.
  // A code such as E_FAIL prints as 0x80004005, ten characters and the closing zero, which fit in
  // the 16.
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return Fail(FCIC_CALL_FAILED, what + ": the driver's " + method + " returned " + code);
  }
  if (status != FCI_OK) return FailedCall(what, status);
  return FCIC_OK;
}

// Copies `text` into a caller's buffer, cut at a character boundary when it does not fit.
void CopyOut(const std::string& text, char* buffer, std::size_t size) {
  // A caller may pass no buffer at all, for instance to learn only the length of a message.
  if (buffer == nullptr || size == 0) return;
  // One byte is kept for the closing zero. If the first byte left out is a UTF-8 continuation
  // byte, the cut moves back to the start of that character: "é" is two bytes, so with size 2 the
  // length goes from 1 to 0 and the buffer holds an empty text.
  std::size_t length = std::min(text.size(), size - 1);
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// Takes over the string: it is freed here with the COM task allocator and must not be used
// afterwards. A text that does not convert comes back empty.
std::string TakeUtf8(LPWSTR text) {
  std::string narrow = host::WideToUtf8(text).value_or("");
  CoTaskMemFree(text);
  return narrow;
}

// A handle inside a call: the handle is marked busy and the process's driver lock held.
class Call {
 public:
  // The busy mark is taken before the lock. A second thread on the same handle is therefore
  // refused at once, while a thread on another handle waits for its turn on the port.
  explicit Call(fcic_driver* driver) : driver_(driver) {
    if (driver_ == nullptr) {
      refusal_ = Fail(FCIC_INVALID_ARGUMENT, "no driver handle was given");
      return;
    }
    if (driver_->busy.exchange(true)) {
      refusal_ = Fail(FCIC_BUSY, "another thread is inside a call on this driver handle; nothing was done");
      // Cleared so that the destructor does not take away the busy mark of the thread that is
      // inside.
      driver_ = nullptr;
      return;
    }
    lock_ = std::unique_lock(g_calls);
  }
  ~Call() {
    // A refused call holds neither the mark nor the lock, so there is nothing to give back.
    if (driver_ == nullptr) return;
    lock_.unlock();
    driver_->busy = false;
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // FCIC_OK when the call may go on.
  fcic_status refusal() const { return refusal_; }
  // The same, and for calls that need a session, FCIC_NO_SESSION without one.
  fcic_status NeedSession(const char* what) const {
    // A refusal from the constructor comes first; past it driver_ is known to be set and may be
    // read.
    if (refusal_ != FCIC_OK) return refusal_;
    if (!driver_->open) return Fail(FCIC_NO_SESSION, std::string(what) + ": no session is open (fcic_open first)");
    return FCIC_OK;
  }

 private:
  fcic_driver* driver_;
  fcic_status refusal_ = FCIC_OK;
  std::unique_lock<std::mutex> lock_;
};

// A driver method that takes the session id and gives only its status.
template <typename Interface>
fcic_status SessionCall(fcic_driver* driver, Interface* fcic_driver::*object,
                        HRESULT (STDMETHODCALLTYPE Interface::*method)(LONG, tagFCISTATUS*), const char* name,
                        const char* what) {
  // The interface comes as a pointer to a member, not as the pointer itself, because driver may be
  // null here. It is read only after NeedSession has refused a null handle. The Call object stays
  // alive to the end, so the lock covers the driver method and its outcome.
  const Call call(driver);
  if (const fcic_status refused = call.NeedSession(what)) return refused;
  // Preset to a failure, so a method that returns without writing a status does not pass for a
  // success.
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr = ((driver->*object)->*method)(driver->session, &status);
  return Outcome(name, hr, status, what);
}

// Indexes start at 0: a list of three tags takes 0 to 2, and an empty list refuses all of them.
fcic_status CheckEntry(const fcic_tags* tags, std::size_t index) {
  if (tags == nullptr) return Fail(FCIC_INVALID_ARGUMENT, "no tags were given");
  if (index >= tags->tags.size()) {
    return Fail(FCIC_INVALID_ARGUMENT, "there is no tag " + std::to_string(index) + " (the list holds " +
                                           std::to_string(tags->tags.size()) + ")");
  }
  return FCIC_OK;
}

// A refused tag: the driver's sentence, and for its texts which field and why, as fci
// validate says it.
std::string Refusal(const TagDefinition& tag, tagFCISTATUS status, const std::string& what) {
  std::string message = tag.display_name + ": " + what + ": " + StatusSentence(status);
  // These statuses concern the tag's texts but do not say which one, so the host's own text check
  // is run to name the fields, one problem per line.
  if (status == FCI_ERR_TAG || status == FCI_ERR_TAGLENGTH || status == FCI_ERR_SNLENGTH) {
    for (const std::string& problem : host::CheckTagTexts(tag, std::nullopt).problems) message += "\n" + problem;
  }
  return message;
}

// ---- Results as the C record holds them ----------------------------------------------------

struct ResultBlock {
  // The caller gets a pointer to this member, and its text and point pointers lead into the
  // containers below. The block must therefore stay whole, and at its address, until fcic_free
  // deletes it.
  fcic_result result{};
  std::deque<std::string> texts;  // a deque keeps every text where it is as more are added
  std::vector<fcic_point> found_points;
  std::vector<fcic_point> left_points;

  // Keeps absent and empty apart: no value gives a null pointer, an empty text gives a pointer to
  // "".
  const char* Text(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    return texts.emplace_back(*text).c_str();
  }
  // For reasons an empty text means there is none, so here it does become null.
  const char* Reason(const std::string& reason) { return reason.empty() ? nullptr : Text(reason); }
};

// Stands for a missing number in the C record. It compares unequal even to itself, so callers must
// test with isnan.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The driver's own mark for a missing number is turned into NaN here, so that it is not taken for
// a measurement.
double Value(double value) { return host::IsNoValue(value) ? kNan : value; }
double Value(const std::optional<double>& value) { return value ? *value : kNan; }
// Missing codes become -1, the same value FillRecord gives the codes of a record that is not
// there.
std::int32_t Code(std::int32_t code) { return host::IsNoUnit(code) ? -1 : code; }
// Three answers, so that "not judged" does not read as "no".
std::int32_t Answer(const std::optional<bool>& value) {
  if (!value) return FCIC_UNKNOWN;
  return *value ? FCIC_YES : FCIC_NO;
}

// Written without a default, so a compiler can warn when Verdict gains a value that is not handled
// here; such a value would come out as FCIC_VERDICT_NONE.
std::int32_t VerdictCode(host::Verdict verdict) {
  switch (verdict) {
    case host::Verdict::kPass: return FCIC_VERDICT_PASS;
    case host::Verdict::kFail: return FCIC_VERDICT_FAIL;
    case host::Verdict::kAdjusted: return FCIC_VERDICT_ADJUSTED;
    case host::Verdict::kConditional: return FCIC_VERDICT_CONDITIONAL;
    case host::Verdict::kNone: break;
  }
  return FCIC_VERDICT_NONE;
}

// The unit's name is stored in the block, so the returned pointer lives as long as the result.
fcic_range Range(ResultBlock& block, double lower, double upper, std::int32_t units) {
  return {Value(lower), Value(upper), Code(units), block.Text(host::UnitName(units))};
}

void FillRecord(ResultBlock& block, fcic_record& out, std::vector<fcic_point>& points,
                const std::optional<host::UploadedResult>& result, const host::RecordCheck& check) {
  // First everything is set to absent: zeroes and null pointers from the empty record, then NaN
  // and -1 where zero would look like a real value. A tag without this record returns in that
  // state, with present 0.
  out = fcic_record{};
  out.relationship = -1;
  out.input = out.output = {kNan, kNan, -1, nullptr};
  out.ambient_temperature = kNan;
  out.ambient_units = -1;
  out.worst_error_pct_span = kNan;
  if (!result) return;
  out.present = 1;
  out.input = Range(block, result->input_lrv, result->input_urv, result->input_units);
  out.output = Range(block, result->output_lrv, result->output_urv, result->output_units);
  out.relationship = Code(result->relationship);
  out.relationship_name = block.Text(host::RelationshipName(result->relationship));
  // The count the driver reported. The entries really held are in point_count below, and that is
  // the bound for walking points.
  out.num_points = result->num_points;
  for (std::size_t i = 0; i < result->points.size(); ++i) {
    // There may be fewer checks than points. With five points and three checks the last two keep
    // their readings, with NaN for expected and error and FCIC_UNKNOWN for within.
    const host::PointCheck* verdict = i < check.points.size() ? &check.points[i] : nullptr;
    points.push_back({Value(result->points[i].input), Value(result->points[i].output),
                      verdict ? Value(verdict->expected) : kNan, verdict ? Value(verdict->error_pct_span) : kNan,
                      verdict ? Answer(verdict->within) : FCIC_UNKNOWN});
  }
  out.point_count = points.size();
  // Taken only after the last push_back, because a growing vector moves its elements and would
  // leave the pointer behind.
  out.points = points.empty() ? nullptr : points.data();
  out.aux_manufacturer = block.Text(result->aux_manufacturer);
  out.aux_model = block.Text(result->aux_model);
  out.aux_serial = block.Text(result->aux_serial);
  out.ambient_temperature = Value(result->ambient_temperature);
  out.ambient_units = Code(result->ambient_units);
  out.ambient_unit_name = block.Text(host::UnitName(result->ambient_units));
  const SYSTEMTIME& date = result->test_date;
  // Weekday and milliseconds of the SYSTEMTIME are left out.
  out.test_date = {date.wYear, date.wMonth, date.wDay, date.wHour, date.wMinute, date.wSecond};
  out.worst_error_pct_span = Value(check.worst_error);
  out.error_reason = block.Reason(check.no_error_reason);
  out.verdict = VerdictCode(check.verdict);
  out.verdict_reason = block.Reason(check.no_verdict_reason);
}

fcic_result* NewResult(const host::CheckedTag& checked) {
  // Everything the C record points to is copied into this block, so the checked tag may go as soon
  // as the function returns.
  auto* block = new ResultBlock;
  fcic_result& out = block->result;
  const host::UploadedTag& tag = checked.tag;
  const host::TagCheck& check = checked.check;
  out.status = tag.status;
  out.location = block->Text(tag.location);
  out.tag = block->Text(tag.tag);
  out.serial = block->Text(tag.serial);
  out.technician = block->Text(tag.technician);
  out.service_note = block->Text(tag.service_note);
  out.temperature_standard = tag.temperature_std;
  out.comm_type = tag.comm_type;
  FillRecord(*block, out.as_found, block->found_points, tag.as_found, check.as_found);
  FillRecord(*block, out.as_left, block->left_points, tag.as_left, check.as_left);
  out.as_left_tested = check.as_left_tested ? 1 : 0;
  out.has_limits = check.limits ? 1 : 0;
  // Without limits the three numbers are NaN, so that a missing tolerance does not read as a
  // tolerance of 0; limits_reason carries the explanation when there is one.
  out.point_tolerance_pct_span = check.limits ? check.limits->point_tolerance : kNan;
  out.adjustment_limit_pct_span = check.limits ? check.limits->adjustment_limit : kNan;
  out.max_error_pct_span = check.limits ? check.limits->max_error : kNan;
  out.limits_reason = block->Reason(check.no_limits_reason);
  out.verdict = VerdictCode(check.verdict);
  out.verdict_reason = block->Reason(check.no_verdict_reason);
  out.adjustment_needed = Answer(check.adjustment_needed);
  // The key is the address the caller will pass to fcic_free, while the stored function deletes
  // the whole block around it.
  Own(&block->result, [block] { delete block; });
  return &block->result;
}

fcic_status Keep(fcic_tags* list, fcic_tags** out) {
  // Registered before the pointer is handed out, so the caller can free whatever it receives.
  Own(list, [list] { delete list; });
  *out = list;
  return FCIC_OK;
}

// Tags text that is a single TAG object becomes a document of one tag.
fcic_status ParseTags(const std::string& text, const std::string& source, fcic_tags** out) {
  std::vector<TagDefinition> tags;
  std::string error;
  std::string document = text;
  // Parsed without exceptions: text that is not JSON gives a value that is no object, goes on
  // unchanged, and is refused by ParseTagFile with its own reason.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  // An object T without a "tags" member becomes {"tags": [T]}. An array or a full document passes
  // as it was written.
  if (parsed.is_object() && !parsed.contains("tags")) document = nlohmann::json{{"tags", {parsed}}}.dump();
  if (!ParseTagFile(document, source, tags, error)) return Fail(FCIC_BAD_TAGS, error);
  return Keep(new fcic_tags{std::move(tags), source}, out);
}

}  // namespace

extern "C" {

const char* fcic_version(void) { return FCI_VERSION; }

const char* fcic_status_name(fcic_status status) {
  // From FCIC_OK to FCIC_END the numbers are the driver's own and may be cast; the library's own
  // codes are named in the switch.
  if (status >= FCIC_OK && status <= FCIC_END) return host::StatusName(static_cast<tagFCISTATUS>(status));
  switch (status) {
    case FCIC_NOT_REGISTERED: return "FCIC_NOT_REGISTERED";
    case FCIC_MODULE_NOT_FOUND: return "FCIC_MODULE_NOT_FOUND";
    case FCIC_MODULE_ERROR: return "FCIC_MODULE_ERROR";
    case FCIC_REGISTRY_ERROR: return "FCIC_REGISTRY_ERROR";
    case FCIC_INVALID_ARGUMENT: return "FCIC_INVALID_ARGUMENT";
    case FCIC_BAD_TAGS: return "FCIC_BAD_TAGS";
    case FCIC_OUT_OF_MEMORY: return "FCIC_OUT_OF_MEMORY";
    case FCIC_NO_SESSION: return "FCIC_NO_SESSION";
    case FCIC_BUSY: return "FCIC_BUSY";
    case FCIC_CALL_FAILED: return "FCIC_CALL_FAILED";
    default: return "FCIC_STATUS_UNKNOWN";
  }
}

const char* fcic_status_text(fcic_status status) {
  // Split as in fcic_status_name. This is the general sentence for a status; what went wrong in a
  // particular call is in fcic_last_message.
  if (status >= FCIC_OK && status <= FCIC_END) return StatusSentence(static_cast<tagFCISTATUS>(status));
  switch (status) {
    case FCIC_NOT_REGISTERED: return "the driver class is not registered: register the driver with 'fci register'";
    case FCIC_MODULE_NOT_FOUND: return "the driver module registered for the class does not exist";
    case FCIC_MODULE_ERROR: return "the driver module cannot be loaded or does not serve the interface";
    case FCIC_REGISTRY_ERROR: return "the registry hive cannot be opened or read";
    case FCIC_INVALID_ARGUMENT: return "an argument is missing or out of range";
    case FCIC_BAD_TAGS: return "the tags do not read";
    case FCIC_OUT_OF_MEMORY: return "out of memory";
    case FCIC_NO_SESSION: return "no session is open on this driver handle";
    case FCIC_BUSY: return "another thread is inside a call on this driver handle";
    case FCIC_CALL_FAILED: return "a driver method returned a failure of its own";
    default: return "the status is not one this library knows";
  }
}

// Returns the full length in bytes without the closing zero, even when the copy was cut. For a
// message of 40 bytes the caller needs a buffer of 41, and may ask with a null buffer first. Must
// be called on the thread whose call failed.
size_t fcic_last_message(char* buffer, size_t size) {
  CopyOut(t_message, buffer, size);
  return t_message.size();
}

// Activates the class, collects its interfaces and hooks the shared watch to its line, all under
// g_calls. The handle is given out only when the upload and download interfaces are both there;
// otherwise all references are released again and the caller's pointer stays null. Opens no
// session.
fcic_status fcic_create(const char* class_name, fcic_driver** driver) {
  if (driver == nullptr) return Fail(FCIC_INVALID_ARGUMENT, "fcic_create: no place for the handle was given");
  *driver = nullptr;
  const std::string name = class_name != nullptr ? class_name : "Varek.HVC740";
  const std::lock_guard lock(g_calls);
  // Counted before the outcome is known, since the failure path below counts down again.
  ++g_handles;
  const host::DriverActivation activation = host::ActivateDriver(name);
  fcic_status status = FCIC_OK;
  std::string message = activation.message + (activation.advice.empty() ? "" : "\n" + activation.advice);
  // Frees the struct on the early return, but not the interface references, which are plain
  // pointers and are released by hand.
  auto handle = std::make_unique<fcic_driver>();
  if (activation.info == nullptr) {
    // The usual COM causes get a status of their own; any other one counts as a module error, with
    // the activation's message telling more.
    switch (activation.hr) {
      case REGDB_E_CLASSNOTREG: status = FCIC_NOT_REGISTERED; break;
      case REGDB_E_READREGDB: status = FCIC_REGISTRY_ERROR; break;
      case CO_E_DLLNOTFOUND: status = FCIC_MODULE_NOT_FOUND; break;
      case E_OUTOFMEMORY: status = FCIC_OUT_OF_MEMORY; break;
      default: status = FCIC_MODULE_ERROR; break;
    }
  } else {
    handle->info = activation.info;
    void* out = nullptr;
    // A successful QueryInterface adds a reference, so download and upload each need a Release
    // besides the one for info.
    if (handle->info->QueryInterface(IID_ICalibratorDownload, &out) == S_OK) {
      handle->download = static_cast<ICalibratorDownload*>(out);
    }
    out = nullptr;
    if (handle->info->QueryInterface(IID_ICalibratorUpload, &out) == S_OK) {
      handle->upload = static_cast<ICalibratorUpload*>(out);
    }
    // Every byte of the driver's port reaches the watch, as the driver's serial layer sees it.
    handle->line = host::QueryDriverLine(handle->info);
    if (handle->line != nullptr) static_cast<void>(handle->line->WatchLine(&g_sink));
    if (handle->download == nullptr || handle->upload == nullptr) {
      status = FCIC_MODULE_ERROR;
      message = "the object of " + name + " does not serve ICalibratorDownload and ICalibratorUpload";
    }
  }
  // Undoes a partial creation. The pointers are tested one by one, because the failure may have
  // come before any of them was set.
  if (status != FCIC_OK) {
    if (handle->download != nullptr) handle->download->Release();
    if (handle->upload != nullptr) handle->upload->Release();
    // While other handles live the sink stays in place, as they share the one watch. It must come
    // off before line is released.
    if (--g_handles == 0 && handle->line != nullptr) static_cast<void>(handle->line->WatchLine(nullptr));
    if (handle->line != nullptr) handle->line->Release();
    if (handle->info != nullptr) handle->info->Release();
    // Comes after the releases, since a module can be unloaded only when none of its objects is
    // left.
    platform::FreeUnusedLibraries();
    return Fail(status, message);
  }
  *driver = handle.release();
  return FCIC_OK;
}

// Accepts null. It takes g_calls directly and does not look at the busy mark, so the caller must
// see to it that no other thread uses this handle now or later. Objects from fcic_upload_next and
// the tag lists are not freed with it.
void fcic_release(fcic_driver* driver) {
  if (driver == nullptr) return;
  {
    const std::lock_guard lock(g_calls);
    if (driver->open) {
      // The status is not looked at: the handle goes away whether or not the session closed well.
      tagFCISTATUS status = FCI_FAILED;
      driver->info->Close(driver->session, &status);
    }
    // The last handle ends the watch before the module may go.
    if (--g_handles == 0 && driver->line != nullptr) static_cast<void>(driver->line->WatchLine(nullptr));
    if (driver->line != nullptr) driver->line->Release();
    driver->download->Release();
    driver->upload->Release();
    driver->info->Release();
    platform::FreeUnusedLibraries();
  }
  // Done outside the lock; by now the struct holds no driver references.
  delete driver;
}

// Opens a session and fills the handle's session fields only when the driver reports full success.
// In all other cases open stays false and a new attempt may follow, on the same port or another.
fcic_status fcic_open(fcic_driver* driver, int port) {
  const Call call(driver);
  if (call.refusal() != FCIC_OK) return call.refusal();
  if (port < 1 || port > 9) {
    return Fail(FCIC_INVALID_ARGUMENT, "no session on port " + std::to_string(port) + ": the ports are COM1 to COM9");
  }
  // Tested before the watch is cleared, so a refused second opening does not disturb it.
  if (driver->open) {
    return Fail(FCIC_ALREADY_OPEN,
                "a session is already open on this driver handle (COM" + std::to_string(driver->port) + ")");
  }
  g_watch.Clear();  // what comes back from now on belongs to this opening
  LONG session = 0, capabilities = 0;
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr = driver->info->Open(port, &session, &capabilities, &status);
  if (FAILED(hr)) return Outcome("Open", hr, status, "no session on COM" + std::to_string(port));
  if (status == FCI_REVISION_ERROR) {
    // A session on firmware the driver does not work with is no session to work in.
    tagFCISTATUS closed = FCI_FAILED;
    driver->info->Close(session, &closed);
    return Fail(status, Joined({"no session on COM" + std::to_string(port) + ": " + StatusSentence(status),
                                host::OldFirmwareSentence(g_watch), "the session the driver opened was closed"}));
  }
  // The explanation is built from what the watch saw during this opening, so it has to be made
  // while g_calls is still held.
  if (status != FCI_OK)
    return Fail(status,
                Joined(host::ExplainOpenFailure(status, port, g_watch, host::DriverOpenFailure(driver->line), false)));
  driver->open = true;
  driver->session = session;
  driver->port = port;
  // Copied into the handle now, because the next opening on any handle clears the watch.
  const auto identity = g_watch.Identity();
  driver->firmware = identity ? identity->firmware : "";
  return FCIC_OK;
}

fcic_status fcic_close(fcic_driver* driver) {
  const Call call(driver);
  if (const fcic_status refused = call.NeedSession("the session could not be closed")) return refused;
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr = driver->info->Close(driver->session, &status);
  // A session the driver no longer knows is closed all the same.
  if (status == FCI_OK || status == FCI_WRONG_SESSION) {
    driver->open = false;
    driver->session = 0;
  }
  // With FCI_WRONG_SESSION the caller still gets that failure, although the handle may already be
  // opened again. After other failures the session stays marked open and closing can be repeated.
  return Outcome("Close", hr, status, "the session could not be closed");
}

// 0 stands for no session, and for a null handle.
int32_t fcic_session_id(const fcic_driver* driver) { return driver != nullptr && driver->open ? driver->session : 0; }

fcic_status fcic_get_id(fcic_driver* driver, fcic_identity* identity) {
  const Call call(driver);
  if (const fcic_status refused = call.NeedSession("the identity could not be read")) return refused;
  if (identity == nullptr) return Fail(FCIC_INVALID_ARGUMENT, "fcic_get_id: no place for the identity was given");
  *identity = fcic_identity{};
  LPWSTR manufacturer = nullptr, model = nullptr, serial = nullptr;
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr = driver->info->GetId(driver->session, &manufacturer, &model, &serial, &status);
  // The strings are taken whatever the outcome, so that those the driver allocated are freed after
  // a failure too.
  CopyOut(TakeUtf8(manufacturer), identity->manufacturer, sizeof identity->manufacturer);
  CopyOut(TakeUtf8(model), identity->model, sizeof identity->model);
  CopyOut(TakeUtf8(serial), identity->serial, sizeof identity->serial);
  // GetId does not give the firmware; this is what was remembered when the session opened.
  CopyOut(driver->firmware, identity->firmware, sizeof identity->firmware);
  return Outcome("GetId", hr, status, "the identity could not be read");
}

// Sets the count to 0 on a failure of the driver, so that a number written along with an error is
// not used.
fcic_status fcic_results_count(fcic_driver* driver, int32_t* count) {
  const Call call(driver);
  if (const fcic_status refused = call.NeedSession("the results could not be counted")) return refused;
  if (count == nullptr) return Fail(FCIC_INVALID_ARGUMENT, "fcic_results_count: no place for the count was given");
  std::int32_t counted = 0;
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr = driver->info->GetTestResultsCount(driver->session, &counted, &status);
  const fcic_status outcome = Outcome("GetTestResultsCount", hr, status, "the results could not be counted");
  *count = outcome == FCIC_OK ? counted : 0;
  return outcome;
}

fcic_status fcic_clear_memory(fcic_driver* driver) {
  return SessionCall(driver, &fcic_driver::info, &ICalibratorInfo::ClearMemory, "ClearMemory",
                     "the memory was not cleared");
}

fcic_status fcic_tags_read(const char* path, fcic_tags** tags) {
  if (path == nullptr || tags == nullptr) return Fail(FCIC_INVALID_ARGUMENT, "fcic_tags_read: a null argument");
  *tags = nullptr;
  std::vector<TagDefinition> read;
  std::string error;
  // Needs no driver handle and does not take g_calls, so tags can be read while another thread is
  // inside a long driver call.
  if (!ReadTagFile(path, read, error)) return Fail(FCIC_BAD_TAGS, error);
  return Keep(new fcic_tags{std::move(read), path}, tags);
}

fcic_status fcic_tags_parse(const char* json, fcic_tags** tags) {
  if (json == nullptr || tags == nullptr) return Fail(FCIC_INVALID_ARGUMENT, "fcic_tags_parse: a null argument");
  *tags = nullptr;
  return ParseTags(json, "the tags given", tags);
}

size_t fcic_tags_count(const fcic_tags* tags) { return tags != nullptr ? tags->tags.size() : 0; }

// The text belongs to the list and is valid until the list is freed. Null for a missing list or an
// index past its end; this leaves no message.
const char* fcic_tags_name(const fcic_tags* tags, size_t index) {
  if (tags == nullptr || index >= tags->tags.size()) return nullptr;
  return tags->tags[index].display_name.c_str();
}

// Asks the driver whether the instrument can run the tag. ValidateTag takes no session id, so this
// works on a handle that is not open.
fcic_status fcic_validate_tag(fcic_driver* driver, const fcic_tags* tags, size_t index) {
  const Call call(driver);
  if (call.refusal() != FCIC_OK) return call.refusal();
  if (const fcic_status refused = CheckEntry(tags, index)) return refused;
  TagDefinition tag = tags->tags[index];
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr =
      driver->info->ValidateTag(tag.Comm(), tag.Input(), tag.Output(), tag.Relation(), tag.Test(), &status);
  if (SUCCEEDED(hr) && status != FCI_OK) return Fail(status, Refusal(tag, status, "the instrument cannot run it"));
  return Outcome("ValidateTag", hr, status, tag.display_name);
}

fcic_status fcic_start_download(fcic_driver* driver) {
  const Call call(driver);
  if (const fcic_status refused = call.NeedSession("the download could not start")) return refused;
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr = driver->download->StartDownloading(driver->session, nullptr, &status);
  // This status gets a sentence of its own, since the general wording would say only that the
  // download could not start.
  if (SUCCEEDED(hr) && status == FCI_MEM_HAS_DATA) {
    return Fail(status, "the calibrator's memory already holds data; procedures of the same name are replaced");
  }
  return Outcome("StartDownloading", hr, status, "the download could not start");
}

fcic_status fcic_download_tag(fcic_driver* driver, const fcic_tags* tags, size_t index, char* location,
                              size_t location_size) {
  // Done ahead of the checks, so the buffer holds an empty text and not old contents when the call
  // is refused.
  CopyOut("", location, location_size);
  const Call call(driver);
  if (const fcic_status refused = call.NeedSession("the tag was not stored")) return refused;
  if (const fcic_status refused = CheckEntry(tags, index)) return refused;
  TagDefinition tag = tags->tags[index];
  LPWSTR stored_as = nullptr;
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr = driver->download->DownloadTag(driver->session, WideOrNull(tag.tag), WideOrNull(tag.serial),
                                                   tag.Comm(), tag.Input(), tag.Output(), tag.Relation(), tag.Test(),
                                                   WideOrNull(tag.setup), WideOrNull(tag.cleanup), &stored_as, &status);
  // A location may come with a failed transfer too; it is the host's to free either way.
  CopyOut(TakeUtf8(stored_as), location, location_size);
  // Only a refusal by the driver is worded this way; a failed HRESULT goes on to Outcome below.
  if (SUCCEEDED(hr) && status != FCI_OK) {
    // The same sentence as fci's line for the tag: not stored, and why, naming the field refused.
    host::DownloadedTag refused{tag.display_name, status, "", host::WhyNotStored(tag, status)};
    return Fail(status, host::DownloadLine(refused));
  }
  return Outcome("DownloadTag", hr, status, tag.display_name);
}

fcic_status fcic_finish_download(fcic_driver* driver) {
  return SessionCall(driver, &fcic_driver::download, &ICalibratorDownload::FinishDownloading, "FinishDownloading",
                     "the download did not finish");
}

fcic_status fcic_abort_download(fcic_driver* driver) {
  return SessionCall(driver, &fcic_driver::download, &ICalibratorDownload::AbortDownload, "AbortDownload",
                     "the download was not aborted");
}

// Lets a caller that declares the record in another language compare its own size with the
// library's.
size_t fcic_result_size(void) { return sizeof(fcic_result); }

// Replaces the handle's limits as a whole; null tags clear them. They are looked up when a result
// is uploaded, so results handed out earlier keep their verdicts. No session is needed.
fcic_status fcic_set_limits(fcic_driver* driver, const fcic_tags* tags) {
  const Call call(driver);
  if (call.refusal() != FCIC_OK) return call.refusal();
  driver->limits = tags != nullptr ? host::LimitBookOf(tags->tags, tags->source) : host::TagLimitBook();
  return FCIC_OK;
}

fcic_status fcic_start_upload(fcic_driver* driver) {
  const Call call(driver);
  if (const fcic_status refused = call.NeedSession("the upload could not start")) return refused;
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr = driver->upload->StartUploading(driver->session, &status);
  if (SUCCEEDED(hr) && status == FCI_MEM_EMPTY) return Fail(status, "the calibrator's memory is empty");
  return Outcome("StartUploading", hr, status, "the upload could not start");
}

// Fetches one result, judges it against the handle's limits and hands it out as a C record for
// fcic_free. A failure status does not mean there is no record: one that was read only in part
// comes back together with its status, so the caller has to look at the pointer as well and free
// it.
fcic_status fcic_upload_next(fcic_driver* driver, fcic_result** result) {
  // Ahead of the busy and session checks, so that a refused call does not leave an old pointer
  // behind.
  if (result != nullptr) *result = nullptr;
  const Call call(driver);
  if (const fcic_status refused = call.NeedSession("no result was uploaded")) return refused;
  if (result == nullptr) return Fail(FCIC_INVALID_ARGUMENT, "fcic_upload_next: no place for the result was given");
  host::UploadCallOut out;
  tagFCISTATUS status = FCI_FAILED;
  const HRESULT hr = driver->upload->UploadNextTag(driver->session, &out.location, &out.device_tag, &out.device_serial,
                                                   &out.technician, &out.service_note, &out.temperature_std,
                                                   &out.comm_def, &out.as_found, &out.as_left, &status);
  if (FAILED(hr)) return Outcome("UploadNextTag", hr, status, "no result was uploaded");
  // The normal end of an upload loop. Like a wrong session, it brings no record, so these two
  // leave before one is built.
  if (status == FCI_END_OF_UPLOAD) return Fail(status, "no result is left to upload");
  if (status == FCI_WRONG_SESSION) return FailedCall("no result was uploaded", status);
  host::UploadedTag tag = out.Take(status);
  host::DropUnreceived(tag);
  // Has to come before the next statement, which moves the tag and its name away.
  const host::LimitsLookup limits = driver->limits.Find(tag.tag);
  const host::CheckedTag checked = host::CheckUploadedTag(std::move(tag), limits);
  try {
    *result = NewResult(checked);
  } catch (const std::bad_alloc&) {
    // Turned into a status because a C caller cannot catch a C++ exception.
    return Fail(FCIC_OUT_OF_MEMORY, "the result could not be kept: out of memory");
  }
  if (status != FCI_OK) {
    const std::string name = checked.tag.tag ? "tag " + *checked.tag.tag : "a tag without a name";
    return FailedCall(name + " was not read whole", status);
  }
  return FCIC_OK;
}

fcic_status fcic_finish_upload(fcic_driver* driver) {
  return SessionCall(driver, &fcic_driver::upload, &ICalibratorUpload::FinishUploading, "FinishUploading",
                     "the upload did not finish");
}

fcic_status fcic_abort_upload(fcic_driver* driver) {
  return SessionCall(driver, &fcic_driver::upload, &ICalibratorUpload::AbortUpload, "AbortUpload",
                     "the upload was not aborted");
}

// Frees what fcic_upload_next and the fcic_tags_ functions gave out, through the function stored
// for that address. Driver handles are not registered here; they go to fcic_release.
void fcic_free(void* object) {
  if (object == nullptr) return;
  std::function<void()> free;
  {
    const std::lock_guard lock(g_owned_lock);
    const auto found = g_owned.find(object);
    // A pointer that is not registered, or whose object was already freed, is ignored.
    if (found == g_owned.end()) return;
    free = std::move(found->second);
    g_owned.erase(found);
  }
  // Runs after the entry is gone. In the other order a new object could get the same address in
  // another thread, and its entry would be erased instead.
  free();
}

}  // extern "C"
