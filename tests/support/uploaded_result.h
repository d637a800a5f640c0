// A tag as fci keeps it after an upload: a pressure transmitter, 0 to 100 psi in, 4 to 20 mA
// out, linear, tested on 22/12/2026 at 07:50 with the readings a test gives. Tests of the
// writers, the verdicts and the report change what they are about and keep the rest.
#pragma once

#include <string>
#include <vector>

#include "host/results/checked_tag.h"
#include "host/results/uploaded_tag.h"

inline host::UploadedTag TransmitterResult(const std::string& name, std::vector<host::UploadedPoint> found,
                                           std::vector<host::UploadedPoint> left) {
  host::UploadedTag tag;
  tag.tag = tag.location = name;
  tag.serial = "TX1";
  tag.technician = "JMILLER";
  tag.as_found.emplace();
  tag.as_found->input_lrv = 0;
  tag.as_found->input_urv = 100;
  tag.as_found->input_units = 6;
  tag.as_found->output_lrv = 4;
  tag.as_found->output_urv = 20;
  tag.as_found->output_units = 39;
  tag.as_found->relationship = FCI_RELTYPE_LINEAR;
  tag.as_found->aux_serial = "7712345";
  tag.as_found->ambient_temperature = 23.5;
  tag.as_found->ambient_units = 32;
  tag.as_found->test_date = {2026, 12, 0, 22, 7, 50, 0, 0};
  tag.as_found->points = std::move(found);
  tag.as_left = tag.as_found;
  tag.as_left->points = std::move(left);
  return tag;
}

// Every tag judged with a maximum error of 0.5 % of span, as a tags file naming them would.
inline std::vector<host::CheckedTag> Checked(const std::vector<host::UploadedTag>& tags) {
  std::vector<host::CheckedTag> checked;
  for (const host::UploadedTag& tag : tags) {
    checked.push_back(host::CheckUploadedTag(tag, {host::CalibrationLimits{0.25, 0.25, 0.5}, ""}));
  }
  return checked;
}
