// fci demo [--keep DIR] [--tags FILE] [--seed N] [--pacing fixed|replies]: the main job end to end
// on the simulator.
#include <filesystem>

#include "host/cli/commands.h"
#include "host/cli/demo.h"
#include "host/cli/program_files.h"

namespace host {

void AddDemoCommand(CLI::App& app, int& exit_code) {
  static DemoOptions options;
  // The example tags installed beside this program, else those of the source tree it was built from.
  options.tags_file = FCI_EXAMPLE_TAGS;
#ifdef FCI_INSTALLED_EXAMPLE_TAGS
  const std::filesystem::path installed =
      std::filesystem::path(BesideThisProgram(FCI_INSTALLED_EXAMPLE_TAGS)).lexically_normal();
  std::error_code error;
  if (std::filesystem::exists(installed, error)) options.tags_file = installed.string();
#endif
  CLI::App* demo = app.add_subcommand(
      "demo", "run the whole job on a simulated calibrator: register, download, field run, upload, results");
  demo->footer(
      "Exit codes: 0 every step succeeded (a device that fails its calibration is a result of the demo, not a\n"
      "failure of it); 1 a step failed, among them an upload that did not read every result counted whole\n"
      "(results.json then says \"complete\": false and the report says so on every page).");
  demo->add_option("--keep", options.keep,
                   "working folder to use and keep (missing or empty; default: a new "
                   "temporary folder)");
  demo->add_option("--tags", options.tags_file, "tags file to download")->capture_default_str();
  demo->add_option("--seed", options.seed, "seed of the simulated field run")->capture_default_str();
  static std::string pacing = "fixed";
  demo->add_option("--pacing", pacing,
                   "fixed: every exchange waits the protocol's fixed times; replies: the waits end as soon as the "
                   "instrument's reply is there (ReplyDriven 1 in the demo's hive)")
      ->check(CLI::IsMember({"fixed", "replies"}))
      ->capture_default_str();
  demo->callback([&exit_code] {
    options.reply_driven = pacing == "replies";
    exit_code = RunDemo(options);
  });
}

}  // namespace host
