// The instrument's ASCII command protocol over the module's serial port: framing of command
// lines (plain or with a checksum), the reply line, the two reply forms the driver reads
// (the error register "RE=<hex>" and a value "<key>=<value>") and the fixed exchanges.
// Each driver object embeds one link; all links share the one serial port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string_view>

#include "fci/fci.h"
#include "link/calibrator_identity.h"
#include "link/directory.h"
#include "link/directory_entry.h"
#include "link/link_result.h"
#include "link/serial_port.h"
#include "platform/bulk_block.h"

// What a reply says of the instrument's error register.
enum ErrorRegister : int {
  RegisterClear = 0,  // no error register in the reply, or code 0
  RegisterError = 1,  // a non-zero code, or a register that cannot be read
};

class CInstrumentLink {
 public:
  static constexpr std::size_t kReplySize = 1024;
  static constexpr std::size_t kCommandSize = 100;

  CInstrumentLink();
  // Returns the instrument to local mode if the port is open.
  virtual ~CInstrumentLink();
  CInstrumentLink(const CInstrumentLink&) = delete;
  CInstrumentLink& operator=(const CInstrumentLink&) = delete;

  // Frames a command text into the command buffer: "#<text>\r", or "#<text>:<checksum>\r" in
  // checksum mode. False for a null text or one too long for the buffer.
  [[nodiscard]] bool FrameCommand(const char* text);
  // Frames and writes a command. LinkFailed: null or unframable text; LinkCommError: port
  // closed or the write failed.
  [[nodiscard]] LinkResult SendCommand(const char* text);
  // Writes bytes as they are, after clearing the reply buffer. LinkOk or LinkCommError.
  [[nodiscard]] LinkResult SendRaw(const void* bytes, int length);
  // Reads one reply line into the reply buffer.
  [[nodiscard]] PortResult ReadReply();
  // RegisterClear when the reply holds no error register or code 0, else RegisterError with
  // the code (0 when it cannot be read).
  [[nodiscard]] ErrorRegister ParseErrorReply(std::uint32_t* code);
  // Reads again, up to the Retries setting times, one second apart, until a reply comes.
  void RetryReads();
  // Copies the value of a "<key>=<value>" reply, without surrounding spaces (and without the
  // instrument's checksum in checksum mode). True when a non-empty value was copied.
  [[nodiscard]] bool ExtractValue(char* buffer, int capacity);
  // The two-digit checksum of the first `limit` characters of `text`: the sum of the bytes
  // as signed 8-bit values, remainder by 100 (negative for bytes above 127).
  [[nodiscard]] static bool ComputeChecksum(const char* text, std::size_t limit, char* result, std::size_t capacity);
  // Sends a command, waits, reads the reply and its error code. LinkOk whatever the code.
  [[nodiscard]] LinkResult Query(const char* command, std::uint32_t wait_ms, std::uint32_t* code);
  // Collects a bulk transfer into a new block, handed to the caller locked: `first` is its
  // text and `last` its last character. On failure a block that was allocated is still
  // handed back for the caller to free.
  [[nodiscard]] bool ReadBulkText(platform::BulkHandle* block, std::uint32_t* total, char** first, char** last);

  void QueryErrorStatus();
  // "KM=L" and the error register of its reply.
  [[nodiscard]] ErrorRegister SetLocalMode();
  [[nodiscard]] LinkResult SetRemoteMode();
  // The mode is switched first so that the command itself goes out in the new framing.
  [[nodiscard]] bool SetChecksumMode(bool on);
  void SendFaOff();
  [[nodiscard]] bool EraseMemory();
  // Asks for a file; the caller collects it with ReadBulkText.
  void RequestFile(const char* name);
  // Stores a procedure with "MD=" and learns from the error register whether it was taken.
  [[nodiscard]] tagFCISTATUS SendProcedure(const char* text);

  // Session start: settings, port, probe, modes, identity, model and firmware checks. LinkOk,
  // LinkFailed (no identity given), LinkCommError (port, probe, checksum mode, identity or
  // model refused) or LinkRevisionError (firmware below the minimum, whatever the model).
  // The instrument goes back to local mode unless LinkOk; the port stays open in every case.
  [[nodiscard]] LinkResult OpenSession(std::int32_t port_number, CalibratorIdentity* identity);
  // Returns the instrument to local mode if the port is open.
  void CloseSession();

  // Model, firmware version and serial number, and the manufacturer from the model. LinkOk
  // when identified, LinkFailed without an identity, LinkCommError when either query failed.
  [[nodiscard]] LinkResult Identify(CalibratorIdentity* identity);
  // "RI?": the model and the version after its comma, untrimmed. Both are "Unknown" until
  // read; a reply without a comma leaves them so and still counts. False when no "RI=" reply
  // came or the model was empty or too long for its buffer.
  [[nodiscard]] bool QueryModelAndVersion(char* model, int model_capacity, char* version, int version_capacity);
  // "SN?", "MS?", "RB?": the value as text, or "Unknown" and false.
  [[nodiscard]] bool QuerySerialNumber(char* buffer, int capacity);
  [[nodiscard]] bool QueryMemoryUsed(char* buffer, int capacity);
  [[nodiscard]] bool QueryBattery(char* buffer, int capacity);

  // "ML?" and the listing that follows it replace the directory list. The listing is whole
  // when its first line announces the number of entries ("ML=" and the count), exactly that
  // many well-formed entry lines follow and then the empty line that ends it. False, with the
  // list left empty, when it is not: a listing that lost or gained a line, or whose lines were
  // spoiled on the way, says nothing reliable about the memory.
  [[nodiscard]] bool ReadDirectory();
  // Appends the entry of one listing line (without its line end): name, tab, second column,
  // tab, third column, tab, fourth column, space, rest. False, with nothing appended, for a
  // line that is not a well-formed entry: a separator missing, an empty name, a field too long
  // for its buffer or holding a control character, or a kind word in the third column (PROC,
  // ASFOUND, ASLEFT, DATA) that does not fit the name.
  [[nodiscard]] bool ParseDirectoryLine(const char* line, int capacity);
  // The size in bytes the directory lists for `name` (its second column, when that is a
  // decimal number), or none.
  [[nodiscard]] std::optional<std::uint32_t> ListedSize(const char* name) const;
  int CountProcedures() const;
  int CountResults() const;
  // The first as-found entry not yet taken, or null (and an empty position).
  DirectoryEntry* NextUntakenResult(DirectoryPosition* position);
  // The first entry whose name equals `name` byte for byte.
  [[nodiscard]] bool FindEntry(const char* name, DirectoryPosition* position);
  void MarkTaken(DirectoryPosition position, std::int32_t value);

  std::int32_t ChecksumMode() const { return checksum_mode_; }
  char* ReplyBuffer() { return reply_; }
  const char* Reply() const { return reply_; }
  // Whether the reply buffer holds an answer of the error register ("RE="): a reply cut
  // short on the line, or noise, holds none and says nothing about the register.
  [[nodiscard]] bool RegisterAnswered() const;
  char* CommandBuffer() { return command_; }
  const char* CommandLine() const { return command_; }
  std::list<std::unique_ptr<DirectoryEntry>>& Directory() { return directory_; }
  const std::list<std::unique_ptr<DirectoryEntry>>& Directory() const { return directory_; }

 private:
  // What ends the next bulk transfer when the exchanges are paced by the replies.
  enum class TransferEnd {
    Silence,    // only the quiet after the last byte, as with the fixed waits
    EmptyLine,  // a directory listing: its empty line, after the entries it announced
    Length,     // a file of a size the directory gave
  };

  // What a read paced by the replies does with whatever still comes after the answer it
  // takes: leaves it to the next write's purge, as the fixed waits do, or drops it until the
  // line has been quiet a while, no later than that read's fixed waits would have ended.
  // Anything still coming when the next command goes out is read as its reply, and each later
  // reply as the one after, for as long as calls follow each other. Dropped are the answers to
  // the lines of a procedure the instrument did not take as one (spoiled on its way before its
  // opening quotation mark) until the line has been quiet as long as a transfer's end (after a
  // clean answer, "RE=0", the procedure was taken whole and nothing more comes); and at a
  // session's start whatever an earlier exchange left, until the line has been quiet longer
  // than any answer takes to begin (a byte stream still coming has far shorter gaps).
  enum class Rest { Left, Dropped, LeftoversDropped };

  // The wait after a command and the read of its reply line into the reply buffer. With the
  // fixed waits: `wait_ms` (pulsing the cursor when `pulsed`), then ReadReply. Paced by the
  // replies: at most as long as those two, ending with the reply's line feed, then `rest`.
  [[nodiscard]] PortResult AwaitReply(std::uint32_t wait_ms, bool pulsed, Rest rest = Rest::Left);
  // The wait after a command whose answer the fixed waits leave to be purged by the next
  // write. Paced by the replies the answer is read instead, so that a late one cannot be
  // taken for the reply to the next command.
  void SettleAfter(std::uint32_t wait_ms, Rest rest = Rest::Left);
  // The wait after a command that starts a bulk transfer, and how that transfer ends:
  // `length` is the size of a file (TransferEnd::Length) or the number of entries a listing
  // announced (TransferEnd::EmptyLine), by which its read knows how much must still come. With
  // `most_bytes`, the most the transfer can hold: its bulk read then ends, in either pacing, no
  // later than a margin after that many bytes take on the line, also on a line that never falls
  // silent.
  void AwaitTransfer(std::uint32_t wait_ms, TransferEnd end, std::uint32_t length, std::uint32_t most_bytes = 0);
  // ReadBulk, or with reply-driven pacing the bulk read that ends with the transfer.
  [[nodiscard]] BulkResult ReadTransfer(platform::BulkHandle& block, std::uint32_t& total);
  bool TransferIsComplete(std::string_view text) const;
  // Reads the listing into the directory list; ReadDirectory empties it again when this fails.
  [[nodiscard]] bool ReadListing();
  // The number of entries the "ML=" reply in the reply buffer announces, or none.
  [[nodiscard]] std::optional<std::uint32_t> AnnouncedEntries() const;

  void ClearReply();
  [[nodiscard]] LinkResult BringIntoSession(std::int32_t port_number, CalibratorIdentity& identity);
  // The probe, the modes and the identity, with `after_probe` for what still comes after the
  // probe's answer; with checking_answers_ set, any answer out of step ends it early.
  [[nodiscard]] LinkResult RunOpening(CalibratorIdentity& identity, Rest after_probe);
  // Reads and drops whatever still comes until the line has been quiet longer than any
  // answer takes to begin, for at most `longest_ms`.
  void DropLeftovers(std::uint32_t longest_ms);
  [[nodiscard]] bool QueryValue(const char* command, std::uint32_t wait_ms, const char* key, char* buffer, int capacity,
                                bool clear_all);

  std::list<std::unique_ptr<DirectoryEntry>> directory_;  // memory directory as last read
  std::int32_t checksum_mode_ = 0;
  char reply_[kReplySize] = {};
  char command_[kCommandSize] = {};
  TransferEnd transfer_end_ = TransferEnd::Silence;
  std::uint32_t transfer_length_ = 0;
  std::uint32_t transfer_lead_ms_ = 0;     // the fixed wait before the transfer, with its pulses
  std::uint32_t transfer_most_bytes_ = 0;  // the most the next transfer can hold; 0: not known
  // While set, every reply read paced by the replies is checked against the command it
  // answers (link/answer_shape.h); one that does not fit sets answers_misaligned_.
  bool checking_answers_ = false;
  bool answers_misaligned_ = false;
};
