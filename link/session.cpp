// Bringing an instrument into a session: the port, the probe, the modes, the identity, and the
// checks of model and firmware revision.
#include <cstring>

#include "settings/driver_settings.h"
#include "link/calibrator_identity.h"
#include "link/instrument_acceptance.h"
#include "link/instrument_link.h"
#include "link/pacing.h"
#include "link/port_lock.h"
#include "link/product_version.h"
#include "resources/module_resources.h"
#include "resources/string_ids.h"

namespace {

constexpr char kPortMode[] = "9600,N,8,1";
constexpr std::uint32_t kProbeWaitMs = 1000;

// Fresh settings for the session and the display values the Driver Properties dialog shows.
void PrepareSettings() {
  LoadDriverSettings();
  DriverSettings& settings = TheDriverSettings();
  settings.BaudRate = 9600;
  settings.DataBits = 8;
  settings.StopBits = 1;
  res::LoadModuleString(res::kNone, settings.Parity, sizeof settings.Parity);
  res::LoadModuleString(res::kNone, settings.Handshake, sizeof settings.Handshake);
  settings.PctMemUsable = 50;
  ReadProductVersion(res::ThisModule(), "ProductVersion", settings.DriverVersion, sizeof settings.DriverVersion);
}

}  // namespace

LinkResult CInstrumentLink::OpenSession(std::int32_t port_number, CalibratorIdentity* identity) {
  PortExchange exchange;  // the whole opening, so no other object talks in between
  LinkResult result = LinkFailed;
  if (identity != nullptr) result = BringIntoSession(port_number, *identity);
  if (result != LinkOk && TheSerialPort().IsOpen()) static_cast<void>(SetLocalMode());
  // The port stays open whatever happened; Close or the module's unload closes it.
  return result;
}

LinkResult CInstrumentLink::BringIntoSession(std::int32_t port_number, CalibratorIdentity& identity) {
  PrepareSettings();
  const DriverSettings& settings = TheDriverSettings();
  if (!TheSerialPort().OpenPort(port_number, kPortMode, settings.Retries, settings.RetryTimeoutMs)) {
    return LinkCommError;
  }
  if (ReplyDrivenPacing()) {
    // Paced by the replies the opening goes on as soon as each answer is there, and every
    // answer must be of the form its command is answered by. One that is not (or bytes that
    // are no whole line) is what an earlier session or host left still coming, which shifts
    // every later read: that is dropped until the line is quiet, and the opening starts over.
    checking_answers_ = true;
    answers_misaligned_ = false;
    const LinkResult first = RunOpening(identity, Rest::Left);
    checking_answers_ = false;
    if (!answers_misaligned_) return first;
    answers_misaligned_ = false;
    DropLeftovers(CursorWaitLength(kProbeWaitMs) + CSerialPort::kLinePauseMs);
  }
  return RunOpening(identity, Rest::LeftoversDropped);
}

LinkResult CInstrumentLink::RunOpening(CalibratorIdentity& identity, Rest after_probe) {
  // The probe goes out unframed, so never with a checksum whatever mode the instrument is in.
  std::memset(command_, 0, sizeof command_);
  static constexpr char kProbe[] = "#RE?\r";
  std::memcpy(command_, kProbe, sizeof kProbe - 1);
  static_cast<void>(SendRaw(command_, static_cast<int>(sizeof kProbe - 1)));  // judged by its answer
  // Whatever an earlier session or host left still coming goes with the probe's answer, so that
  // the session's first replies are the answers to its own commands (`after_probe`).
  static_cast<void>(AwaitReply(kProbeWaitMs, true, after_probe));
  if (reply_[0] == '\0') return LinkCommError;  // any answer at all will do
  // An answer out of step makes the rest of this opening meaningless: it is begun again.
  if (answers_misaligned_) return LinkCommError;

  SendFaOff();
  if (answers_misaligned_) return LinkCommError;
  if (!SetChecksumMode(false)) {
    // An error code here may be the probe's own answer (the register an earlier host left
    // set) read two lines late: while the answers are being checked that counts as out of step.
    if (checking_answers_) answers_misaligned_ = true;
    return LinkCommError;
  }
  static_cast<void>(SetRemoteMode());  // its answer is not checked; the identity query proves the link
  if (answers_misaligned_) return LinkCommError;
  if (Identify(&identity) != LinkOk) return LinkCommError;

  LinkResult result = IsAcceptedModel(identity) ? LinkOk : LinkCommError;
  // Too old a firmware is reported even for a model that was not accepted.
  if (IsBelowMinimumRevision(identity.firmware_version)) result = LinkRevisionError;
  return result;
}

void CInstrumentLink::CloseSession() {
  PortExchange exchange;
  if (TheSerialPort().IsOpen()) static_cast<void>(SetLocalMode());
}
