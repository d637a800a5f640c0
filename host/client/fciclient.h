/* libfciclient: the calibrator driver for a calibration-management host written in C (or any
 * language that calls C). Plain functions over activation and the driver's three interfaces:
 * open a session on a port, read the instrument's identity and memory, download test
 * definitions, upload results one by one with their calibration verdicts, close.
 *
 * Statuses. Every function that can fail returns an fcic_status: 0 to 35 are the driver's own
 * status codes (FCIC_OK is the driver's FCI_OK, FCIC_END_OF_UPLOAD its FCI_END_OF_UPLOAD, and so
 * on), 100 and above are this library's (activation, arguments, memory). fcic_status_name gives
 * the name ("FCI_COMM_ERROR"), fcic_status_text a sentence for a person, and fcic_last_message
 * the whole explanation of the last call on this thread that did not return FCIC_OK: what was
 * not done, why, and what to check, the same words the fci program prints.
 *
 * Strings. Every string is UTF-8. A string the library hands out is either written into a
 * buffer of the caller's (with its size; always NUL-terminated, cut only at a character
 * boundary) or belongs to an object the library allocated (fcic_tags, fcic_result), which is
 * freed whole, strings and all, by fcic_free. Static strings (names, texts, the version) are
 * never freed. Strings the caller passes in are only read during the call.
 *
 * Threads. A handle (fcic_driver) belongs to one thread at a time: a call on it while another
 * thread is inside a call on the same handle returns FCIC_BUSY and does nothing. Calls on
 * different handles may come from different threads; the library runs them one after the other,
 * since every driver object of a process shares the one serial port. Each call runs on the
 * caller's thread and may take seconds (the instrument is paced by fixed waits): keep a window's
 * thread free by calling from a worker thread. fcic_last_message is kept per thread.
 *
 * This header compiles as C99 and as C++; it holds no type of the driver's interface.
 */
#ifndef FCICLIENT_H
#define FCICLIENT_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define FCIC_API __attribute__((visibility("default")))
#else
#define FCIC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define FCIC_VERSION_MAJOR 1
#define FCIC_VERSION_MINOR 3
#define FCIC_VERSION_PATCH 12

typedef int32_t fcic_status;

enum {
  /* The driver's statuses, by the same numbers. */
  FCIC_OK = 0,
  FCIC_FAILED = 1,
  FCIC_COMM_ERROR = 2,
  FCIC_REVISION_ERROR = 3,
  FCIC_CANCELED = 4,
  FCIC_NOT_SUPPORTED = 5,
  FCIC_ALREADY_OPEN = 6,
  FCIC_WRONG_SESSION = 7,
  FCIC_WRONG_CALIBRATOR = 8,
  FCIC_ERR_IN_RANGE = 9,
  FCIC_ERR_IN_UNITS = 10,
  FCIC_ERR_IN_TYPE = 11,
  FCIC_ERR_IN_MANUAL = 12,
  FCIC_ERR_OUT_RANGE = 13,
  FCIC_ERR_OUT_UNITS = 14,
  FCIC_ERR_OUT_TYPE = 15,
  FCIC_ERR_OUT_MANUAL = 16,
  FCIC_ERR_INOUT = 17,
  FCIC_ERR_RELATION = 18,
  FCIC_ERR_PROBE = 19,
  FCIC_ERR_CJC = 20,
  FCIC_ERR_ENUM = 21,
  FCIC_ERR_RESOURCE = 22,
  FCIC_ERR_TESTPOINT = 23,
  FCIC_ERR_TESTTYPE = 24,
  FCIC_ERR_POWER = 25,
  FCIC_ERR_TAG = 26,
  FCIC_MEM_FULL = 27,
  FCIC_MEM_EMPTY = 28,
  FCIC_MEM_HAS_DATA = 29,
  FCIC_END_OF_UPLOAD = 30,
  FCIC_ERR_DOWNLOAD = 31,
  FCIC_ERR_TAGLENGTH = 32,
  FCIC_ERR_SNLENGTH = 33,
  FCIC_ERR_MAXPOINTS = 34,
  FCIC_END = 35,

  /* The library's own. */
  FCIC_NOT_REGISTERED = 100,   /* the driver class is not registered: run `fci register` */
  FCIC_MODULE_NOT_FOUND = 101, /* the registered module file does not exist */
  FCIC_MODULE_ERROR = 102,     /* the module cannot be loaded, or lacks an export or an interface */
  FCIC_REGISTRY_ERROR = 103,   /* the registry hive cannot be opened or read */
  FCIC_INVALID_ARGUMENT = 104, /* a null pointer, an index out of range, a port outside 1 to 9 */
  FCIC_BAD_TAGS = 105,         /* a tags file or tag text that does not read (the message says where) */
  FCIC_OUT_OF_MEMORY = 106,
  FCIC_NO_SESSION = 107, /* the call needs an open session and the handle has none */
  FCIC_BUSY = 108,       /* another thread is inside a call on this handle */
  FCIC_CALL_FAILED = 109 /* a driver method returned a failure of its own (the message gives it) */
};

/* Yes, no, or not known, for the verdict fields below. */
enum { FCIC_NO = 0, FCIC_YES = 1, FCIC_UNKNOWN = -1 };

/* The calibration verdicts of a record and of a tag. */
enum {
  FCIC_VERDICT_NONE = 0, /* no verdict: the reason is beside it */
  FCIC_VERDICT_PASS = 1,
  FCIC_VERDICT_FAIL = 2,
  FCIC_VERDICT_ADJUSTED = 3,   /* tags only: failed as found, passed as left */
  FCIC_VERDICT_CONDITIONAL = 4 /* guarded acceptance only: within the uncertainty of the limit */
};

/* "1.3.12". */
FCIC_API const char* fcic_version(void);
/* "FCI_OK" ... "FCI_END" for the driver's statuses, "FCIC_NOT_REGISTERED" ... for the
 * library's, "FCIC_STATUS_UNKNOWN" for any other number. Static. */
FCIC_API const char* fcic_status_name(fcic_status status);
/* A sentence without a final full stop, e.g. "the device tag is longer than 20 characters".
 * Static. */
FCIC_API const char* fcic_status_text(fcic_status status);
/* The explanation of the last call on this thread that did not return FCIC_OK (one or more
 * lines, separated by line feeds, no final one), copied into `buffer` of `size` bytes (NUL-
 * terminated, cut at a character boundary when it does not fit). Returns the length of the
 * whole explanation in bytes, without the NUL: a result of `size` or more means it was cut.
 * `buffer` may be null with `size` 0 to ask the length. A call that returns FCIC_OK leaves
 * the message as it was. */
FCIC_API size_t fcic_last_message(char* buffer, size_t size);

/* ---- The driver object ------------------------------------------------------------------- */

typedef struct fcic_driver fcic_driver;

/* Creates the driver object of `class_name` (a ProgID such as "Varek.HVC740", or a braced
 * CLSID; null for "Varek.HVC740") through the registry, as the system's activation does. On
 * FCIC_OK, *driver is the new handle; on any other status it is null. */
FCIC_API fcic_status fcic_create(const char* class_name, fcic_driver** driver);
/* Closes the session if one is open, releases the driver object and the handle, and lets the
 * module unload when nothing else holds it. Null is allowed. Not while another thread is in a
 * call on the handle. */
FCIC_API void fcic_release(fcic_driver* driver);

/* ---- Sessions ---------------------------------------------------------------------------- */

/* Opens a session on COM`port` (1 to 9): the driver probes the instrument, puts it into remote
 * mode and identifies it. FCIC_OK: the session is open. Every other status leaves no session
 * open, FCIC_REVISION_ERROR (firmware older than the driver works with) included: the library
 * closes the session the driver opened for it. FCIC_ALREADY_OPEN when the handle has one. */
FCIC_API fcic_status fcic_open(fcic_driver* driver, int port);
/* Returns the instrument to local mode and closes the session and the serial port.
 * FCIC_NO_SESSION when none is open. */
FCIC_API fcic_status fcic_close(fcic_driver* driver);
/* The driver's id of the open session; 0 without one. */
FCIC_API int32_t fcic_session_id(const fcic_driver* driver);

#define FCIC_TEXT_SIZE 64

typedef struct fcic_identity {
  char manufacturer[FCIC_TEXT_SIZE]; /* "Varek"; "Unknown" when the model did not read */
  char model[FCIC_TEXT_SIZE];        /* "HVC740"; "Unknown" when it did not read */
  char serial[FCIC_TEXT_SIZE];       /* "Unknown" when it did not read, "" when nothing came */
  char firmware[FCIC_TEXT_SIZE];     /* as the instrument reported it while the session opened;
                                        "" when that was not seen */
} fcic_identity;

/* GetId: the instrument is asked again. A model or serial number of "Unknown" is the driver's
 * word for a reply that did not read. The driver gives at most 19 characters a field, which
 * always fit. */
FCIC_API fcic_status fcic_get_id(fcic_driver* driver, fcic_identity* identity);
/* GetTestResultsCount: the results (as-found files) in the instrument's memory. */
FCIC_API fcic_status fcic_results_count(fcic_driver* driver, int32_t* count);
/* ClearMemory: erases the instrument's memory, procedures and results alike. */
FCIC_API fcic_status fcic_clear_memory(fcic_driver* driver);

/* ---- Test definitions (tags) ------------------------------------------------------------- */

/* Test definitions read from a tags file, in the file's format (schemas/tags.schema.json):
 * {"tags": [TAG, ...]}, each TAG with its device texts and records. */
typedef struct fcic_tags fcic_tags;

/* Reads a tags file. The whole file is refused (FCIC_BAD_TAGS, the message naming the tag's
 * index and the field) when any of it does not read. Free the list with fcic_free. */
FCIC_API fcic_status fcic_tags_read(const char* path, fcic_tags** tags);
/* The same from text: a whole tags document, or a single TAG object. */
FCIC_API fcic_status fcic_tags_parse(const char* json, fcic_tags** tags);
FCIC_API size_t fcic_tags_count(const fcic_tags* tags);
/* The device tag of entry `index` as written ("-" without one); null for an index out of
 * range. Owned by the list. */
FCIC_API const char* fcic_tags_name(const fcic_tags* tags, size_t index);

/* ValidateTag: whether the instrument can run entry `index`. Needs no session. */
FCIC_API fcic_status fcic_validate_tag(fcic_driver* driver, const fcic_tags* tags, size_t index);

/* A download is StartDownloading, any number of DownloadTag, then FinishDownloading (or
 * AbortDownload). FCIC_MEM_HAS_DATA from the start is a note, not a refusal: procedures of
 * the same name are replaced. */
FCIC_API fcic_status fcic_start_download(fcic_driver* driver);
/* DownloadTag of entry `index`. The instrument's name for the stored procedure goes into
 * `location` (may be null with size 0); "" when the driver gave none. */
FCIC_API fcic_status fcic_download_tag(fcic_driver* driver, const fcic_tags* tags, size_t index, char* location,
                                       size_t location_size);
FCIC_API fcic_status fcic_finish_download(fcic_driver* driver);
FCIC_API fcic_status fcic_abort_download(fcic_driver* driver);

/* ---- Results ----------------------------------------------------------------------------- */

typedef struct fcic_date {
  uint16_t year, month, day, hour, minute, second; /* all 0: the record gave no date */
} fcic_date;

typedef struct fcic_point {
  double input;          /* the input applied, in the input unit */
  double output;         /* the device's reading, in the output unit */
  double expected;       /* the output the ranges and relationship give; NAN when not known */
  double error_pct_span; /* (output - expected) / |output span| * 100; NAN when not known */
  int32_t within;        /* within the maximum error: FCIC_YES, FCIC_NO, FCIC_UNKNOWN */
} fcic_point;

typedef struct fcic_range {
  double lower, upper;   /* NAN when the record did not give it */
  int32_t units;         /* an FCI (HART) unit code; -1 when not given */
  const char* unit_name; /* "psi", "mA", ...; null when not given */
} fcic_range;

/* One result record (as found or as left), with its verdict. */
typedef struct fcic_record {
  int32_t present; /* 0: the driver gave no proportional record; every other field is empty */
  fcic_range input, output;
  int32_t relationship;          /* the FCI relationship code (0 linear, 1 square root); -1 when not given */
  const char* relationship_name; /* "linear", "square root"; null when not given */
  int32_t num_points;            /* as the record says, even beyond the points it holds */
  size_t point_count;
  const fcic_point* points;
  const char* aux_manufacturer; /* auxiliary equipment; null when not given */
  const char* aux_model;
  const char* aux_serial;
  double ambient_temperature; /* NAN when not given */
  int32_t ambient_units;      /* -1 when not given */
  const char* ambient_unit_name;
  fcic_date test_date;
  double worst_error_pct_span; /* the error of largest magnitude, signed; NAN when not known */
  const char* error_reason;    /* why no errors could be computed; null when they were */
  int32_t verdict;             /* FCIC_VERDICT_PASS, _FAIL or _NONE */
  const char* verdict_reason;  /* why there is none; null with a verdict */
} fcic_record;

/* What one UploadNextTag call gave, with the verdicts. Allocated by the library and freed
 * whole by fcic_free; read-only. Later versions may add fields at the end. */
typedef struct fcic_result {
  fcic_status status;   /* FCIC_OK: read whole; else what failed (its readings are left out) */
  const char* location; /* the instrument's name of the result; null when not given */
  const char* tag;      /* the device tag; null when not given */
  const char* serial;   /* the device serial number */
  const char* technician;
  const char* service_note;
  int32_t temperature_standard;
  int32_t comm_type; /* 1 none, 2 HART */
  fcic_record as_found;
  fcic_record as_left;
  int32_t as_left_tested; /* the as-left record holds points */
  int32_t has_limits;     /* the limits of the tag were found (fcic_set_limits) */
  double point_tolerance_pct_span, adjustment_limit_pct_span, max_error_pct_span; /* NAN without */
  const char* limits_reason; /* why there are none; null with limits */
  int32_t verdict;           /* FCIC_VERDICT_PASS, _FAIL, _ADJUSTED or _NONE */
  const char* verdict_reason;
  int32_t adjustment_needed; /* the as-found errors went beyond the adjustment limit: FCIC_YES, _NO, _UNKNOWN */
} fcic_result;

/* sizeof(fcic_result) as the library was built, for bindings that lay out the record
 * themselves. */
FCIC_API size_t fcic_result_size(void);

/* The limits the verdicts of later uploads are judged by, found by device tag in `tags` (the
 * test definitions that were downloaded; the list is copied). Null: no limits, so the results
 * carry errors but no verdicts. */
FCIC_API fcic_status fcic_set_limits(fcic_driver* driver, const fcic_tags* tags);

/* An upload is StartUploading, UploadNextTag until it gives FCIC_END_OF_UPLOAD, then
 * FinishUploading (or AbortUpload). FCIC_MEM_EMPTY from the start: nothing to upload (the
 * first fcic_upload_next says FCIC_END_OF_UPLOAD). */
FCIC_API fcic_status fcic_start_upload(fcic_driver* driver);
/* UploadNextTag. FCIC_END_OF_UPLOAD: no result is left and *result is null. Any other status
 * comes with a result (free it with fcic_free) whose `status` is the same: FCIC_OK for a
 * result read whole; a failure for one that was not (its `tag` says which, when known).
 * FCIC_WRONG_SESSION, FCIC_BUSY and the library's own statuses give no result. The driver
 * passes over a result file it cannot read without a word: count the results first
 * (fcic_results_count) and compare. */
FCIC_API fcic_status fcic_upload_next(fcic_driver* driver, fcic_result** result);
FCIC_API fcic_status fcic_finish_upload(fcic_driver* driver);
FCIC_API fcic_status fcic_abort_upload(fcic_driver* driver);

/* Frees a fcic_tags list or a fcic_result, with every string it holds. Null is allowed; a
 * pointer the library did not hand out, or one already freed, is left alone. */
FCIC_API void fcic_free(void* object);

#ifdef __cplusplus
}
#endif

#endif /* FCICLIENT_H */
