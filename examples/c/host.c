/* A calibration-management host in C over libfciclient: identify the calibrator, download the
 * test definitions of a tags file, upload every result with its verdicts, close.
 *
 *   fci-example-host [--port N] [--class PROGID] TAGS_FILE
 *
 * Exit 0 when every tag was stored and every result counted came back whole; 1 otherwise. */
#include <fciclient.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Prints what the last call did not do and why, and returns 1. */
static int fail(const char* what, fcic_status status) {
  /* The result is always 1, so a caller can report and record a failure in one expression, either
     returning it or storing it in its failed flag. */
  char message[2048];
  fcic_last_message(message, sizeof message);
  fprintf(stderr, "%s: %s (%s)\n%s\n", what, fcic_status_text(status), fcic_status_name(status), message);
  return 1;
}

/* Any value other than the three named ones prints as "no verdict", so a result that was not
   judged still gets a line. */
static const char* verdict_name(int32_t verdict) {
  switch (verdict) {
    case FCIC_VERDICT_PASS: return "PASS";
    case FCIC_VERDICT_FAIL: return "FAIL";
    case FCIC_VERDICT_ADJUSTED: return "ADJUSTED";
    default: return "no verdict";
  }
}

static void print_record(const char* name, const fcic_record* record) {
  size_t i;
  if (!record->present) {
    printf("  %s: none\n", name);
    return;
  }
  printf("  %s: %s", name, verdict_name(record->verdict));
  /* NaN marks an error figure that does not exist, so it is tested for and left out, here and for
     each point below. */
  if (!isnan(record->worst_error_pct_span)) printf(", worst error %+.3f %% of span", record->worst_error_pct_span);
  if (record->verdict_reason != NULL) printf(" (%s)", record->verdict_reason);
  printf("\n");
  for (i = 0; i < record->point_count; ++i) {
    const fcic_point* point = &record->points[i];
    printf("    %10.4f %-6s -> %10.4f %-6s", point->input, record->input.unit_name ? record->input.unit_name : "",
           point->output, record->output.unit_name ? record->output.unit_name : "");
    if (!isnan(point->error_pct_span)) printf("  error %+.3f %%", point->error_pct_span);
    printf("\n");
  }
}

/* Stores every tag of the file; 0 when all were stored. */
static int download(fcic_driver* driver, const fcic_tags* tags) {
  size_t i;
  /* Only a failure assigns this flag, so one refused tag keeps it at 1 however many later tags are
     stored. */
  int failed = 0;
  fcic_status status = fcic_start_download(driver);
  if (status == FCIC_MEM_HAS_DATA) {
    printf("note: the memory already holds data; procedures of the same name are replaced\n");
  } else if (status != FCIC_OK) {
    return fail("the download could not start", status);
  }
  for (i = 0; i < fcic_tags_count(tags); ++i) {
    char location[FCIC_TEXT_SIZE];
    status = fcic_download_tag(driver, tags, i, location, sizeof location);
    if (status == FCIC_OK) {
      printf("stored %s as %s\n", fcic_tags_name(tags, i), location);
    } else {
      /* A tag that fails does not end the loop; the rest are still tried and the download is still
         finished below. */
      failed = fail(fcic_tags_name(tags, i), status);
    }
  }
  status = fcic_finish_download(driver);
  if (status != FCIC_OK) return fail("the download did not finish", status);
  return failed;
}

/* Uploads every result and prints its verdicts; 0 when every result counted came back whole. */
static int upload(fcic_driver* driver) {
  int32_t counted = 0, whole = 0, failed = 0;
  fcic_result* result = NULL;
  fcic_status status = fcic_results_count(driver, &counted);
  if (status != FCIC_OK) return fail("the results could not be counted", status);
  printf("%d result(s) in the calibrator\n", (int)counted);
  status = fcic_start_upload(driver);
  /* An empty memory is no failure here: with a count of 0 and nothing uploaded, the comparison at
     the end still holds. */
  if (status != FCIC_OK && status != FCIC_MEM_EMPTY) return fail("the upload could not start", status);
  while ((status = fcic_upload_next(driver, &result)) != FCIC_END_OF_UPLOAD) {
    /* The pointer is null before every call, so null afterwards means that nothing was delivered.
       The loop stops there, as the status alone would not end it. */
    if (result == NULL) {
      failed = fail("the upload broke off", status);
      break;
    }
    /* A result can arrive together with a bad status. It is reported by its tag and not counted as
       whole, and the upload goes on to the next one. */
    if (status != FCIC_OK) {
      failed = fail(result->tag ? result->tag : "a result", status);
    } else {
      ++whole;
      printf("%s (serial %s, technician %s): %s\n", result->tag ? result->tag : "-",
             result->serial ? result->serial : "-", result->technician ? result->technician : "-",
             verdict_name(result->verdict));
      print_record("as found", &result->as_found);
      print_record("as left", &result->as_left);
    }
    /* Freed only after printing, which reads the strings inside it. The reset below keeps the null
       test from seeing an old pointer on the next pass. */
    fcic_free(result);
    result = NULL;
  }
  status = fcic_finish_upload(driver);
  if (status != FCIC_OK) return fail("the upload did not finish", status);
  /* Catches an upload that ends early without any error: with 5 counted and 4 whole, failed may
     still be 0, yet the function returns 1. */
  if (whole != counted) {
    fprintf(stderr, "%d of %d results came back whole\n", (int)whole, (int)counted);
    return 1;
  }
  return failed;
}

int main(int argc, char** argv) {
  int port = 1, i, failed;
  const char* class_name = "Varek.HVC740";
  const char* tags_file = NULL;
  fcic_driver* driver = NULL;
  fcic_tags* tags = NULL;
  fcic_identity identity;
  fcic_status status;

  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--class") == 0 && i + 1 < argc) {
      class_name = argv[++i];
    } else if (tags_file == NULL && argv[i][0] != '-') {
      /* Only the first plain argument is taken. A second one, an unknown option or an option
         lacking its value falls to the branch below, which clears the name so that the usage text
         appears. */
      tags_file = argv[i];
    } else {
      tags_file = NULL;
      break;
    }
  }
  if (tags_file == NULL) {
    fprintf(stderr, "usage: %s [--port N] [--class PROGID] TAGS_FILE\n", argv[0]);
    /* Exit code 2 sets a wrong command line apart from a run that failed. */
    return 2;
  }
  printf("libfciclient %s\n", fcic_version());

  /* The file is read before a driver is created, so an unreadable one ends the run without
     touching the port. */
  status = fcic_tags_read(tags_file, &tags);
  if (status != FCIC_OK) return fail("the tags file does not read", status);
  status = fcic_create(class_name, &driver);
  if (status != FCIC_OK) {
    fcic_free(tags);
    return fail("no driver", status);
  }
  status = fcic_open(driver, port);
  if (status != FCIC_OK) {
    failed = fail("no session", status);
  } else {
    status = fcic_get_id(driver, &identity);
    if (status != FCIC_OK) {
      failed = fail("the identity could not be read", status);
    } else {
      printf("calibrator: %s %s, serial number %s, firmware %s\n", identity.manufacturer, identity.model,
             identity.serial, identity.firmware[0] ? identity.firmware : "not seen");
      failed = download(driver, tags);
      /* The verdicts are judged by the limits of the test definitions sent to the field. */
      fcic_set_limits(driver, tags);
      /* The upload runs even if some tags were not stored, and the OR keeps a download failure in
         the exit code when the upload succeeds. */
      failed |= upload(driver);
    }
    /* Reached whenever the open succeeded, even if the identity could not be read, so an opened
       session is not left without a close. */
    status = fcic_close(driver);
    if (status != FCIC_OK) failed = fail("the session did not close", status);
  }
  /* A failed open also comes through here. The tags are freed last, so they outlive every driver
     call they were passed to. */
  fcic_release(driver);
  fcic_free(tags);
  return failed ? 1 : 0;
}
