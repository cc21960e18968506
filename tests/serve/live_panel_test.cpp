// The live panel's own work: the panel file read again as it changes, and
// what pages watching it are told.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "live_fixture.h"

namespace {

using namespace std::chrono_literals;

// Only the first match is replaced; text that is not found records a non-fatal failure and comes
// back unchanged.
std::string replaced(std::string text, const std::string& from,
                     const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The sample panel's own placement line for the airspeed gauge, searched for and rewritten by the
// tests below.
const char kAirspeed[] = "Corvelain_Instr!Airspeed, 20, 20, 160, 160";

TEST_F(LivePanelTest, MovedGaugeIsReadAgainWithTheAircraftKept) {
  // Each of these settings is later checked to outlive the reload, except the window opened here,
  // which the reread file closes again.
  ASSERT_EQ(post("/command", "model off").status, 200);
  ASSERT_EQ(post("/command", "set ALTITUDE 4321").status, 200);
  ASSERT_EQ(post("/command", "light night").status, 200);
  ASSERT_EQ(post("/command", "open 30").status, 200);
  // The reload must not run frames, so the frame count from before it is checked afterwards.
  const int64_t frame = panel_->host().frame();
  // Drains older notices so that only those the reload raised are looked at further down.
  panel_->take_notices();

  write_panel(replaced(sample_panel_text(), kAirspeed,
                       "Corvelain_Instr!Airspeed, 600, 400, 80, 80"));
  // One second on is well past the quarter-second wait between looks at the file.
  panel_->watch_file(Clock::now() + 1s);

  const auto s = state();
  // generation counts successful rereads from 0, so exactly one has happened.
  EXPECT_EQ(s["generation"], 1);
  EXPECT_EQ(s["error"], nullptr);
  EXPECT_EQ(s["frame"], frame);
  EXPECT_EQ(s["night"], true);
  const auto airspeed = gauge(s, 0, "Airspeed");
  EXPECT_EQ(airspeed["x"], 600.0);
  EXPECT_EQ(airspeed["y"], 400.0);
  EXPECT_EQ(airspeed["width"], 80.0);
  // Windows open as the file says.
  EXPECT_EQ(s["windows"][4]["open"], false);
  EXPECT_EQ(panel_->host().aircraft().number(
                find_aircraft_variable("ALTITUDE")->token),
            4321);
  // The model stays off: the value holds while frames run.
  panel_->tick(Clock::now() + 1s);
  EXPECT_EQ(panel_->host().aircraft().number(
                find_aircraft_variable("ALTITUDE")->token),
            4321);
  EXPECT_NE(std::find(panel_->transcript().begin(), panel_->transcript().end(),
                      "> reload"),
            panel_->transcript().end());
  const auto notices = panel_->take_notices();
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [](const auto& n) {
    return n.kind == LivePanelNotice::Kind::kState;
  }));
  // The new panel takes lines.
  EXPECT_EQ(post("/command", "click Battery_Switch 20 30").status, 200);
}

// One broken edit of the panel file and the start of the error it must produce.
struct BrokenFile {
  const char* name;
  const char* from;
  const char* to;
  const char* error;  // after "FILE:"
};

// Makes gtest print a parameter as its name rather than as raw bytes.
void PrintTo(const BrokenFile& b, std::ostream* out) { *out << b.name; }

// A misspelt gauge, a coordinate that is not a number, and an unclosed section header; only the
// first checks the whole message, and the others check only that it starts with the line of the
// fault.
const BrokenFile kBrokenFiles[] = {
    {"unknown_gauge", kAirspeed, "Corvelain_Instr!Airspeeed, 20, 20, 160, 160",
     "28: module \"Corvelain_Instr\" holds no gauge named \"Airspeeed\""},
    {"bad_number", kAirspeed, "Corvelain_Instr!Airspeed, 20, x, 160, 160",
     "28: "},
    {"unclosed_section", "[Window01]", "[Window01", "75: "},
};

class BrokenPanelFile : public LivePanelTest,
                        public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenPanelFile, KeepsThePanelRunningAndNamesFileAndLine) {
  const BrokenFile& broken = GetParam();
  ASSERT_EQ(post("/command", "set ALTITUDE 100").status, 200);
  const auto before = state();
  write_panel(replaced(sample_panel_text(), broken.from, broken.to));
  panel_->watch_file(Clock::now() + 1s);

  const auto s = state();
  ASSERT_TRUE(s["error"].is_string());
  const std::string error = s["error"];
  // rfind from position 0 returns 0 only when error starts with the path, a colon and the expected
  // text.
  EXPECT_EQ(error.rfind(path_ + ":" + broken.error, 0), 0u) << error;
  // A failed read does not count as a generation, and the windows stay as they were before it.
  EXPECT_EQ(s["generation"], 0);
  EXPECT_EQ(s["windows"], before["windows"]);
  panel_->tick(Clock::now() + 1s);
  // The old panel keeps running frames and keeps taking commands while its file is broken.
  EXPECT_GT(panel_->host().frame(), int64_t(before["frame"]));
  EXPECT_EQ(post("/command", "open 30").status, 200);

  // The next good read clears it.
  write_panel(sample_panel_text() + "\n");
  // Two seconds, so that this look comes after the one made at one second.
  panel_->watch_file(Clock::now() + 2s);
  EXPECT_EQ(state()["error"], nullptr);
  EXPECT_EQ(state()["generation"], 1);
}

// Tests are named after each entry's name field.
INSTANTIATE_TEST_SUITE_P(LivePanel, BrokenPanelFile,
                         ::testing::ValuesIn(kBrokenFiles),
                         [](const auto& info) { return info.param.name; });

// A panel file that stops being one while served: gone, a folder, not
// text, no window at all, too large.
struct FileGoneBad {
  const char* name;
  void (*spoil)(const std::string& path);
  const char* error;  // after "FILE: "
};

void PrintTo(const FileGoneBad& b, std::ostream* out) { *out << b.name; }

// Does what write_panel does but takes a path, since the spoil functions have no fixture to call.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const FileGoneBad kFilesGoneBad[] = {
    {"removed", [](const std::string& p) { std::filesystem::remove(p); },
     "cannot be read (No such file or directory)"},
    {"made_a_folder",
     [](const std::string& p) {
       // The folder is made at the panel file's own path, so the same name now points at a
       // directory.
       std::filesystem::remove(p);
       std::filesystem::create_directory(p);
     },
     "is a folder"},
    {"not_text",
     [](const std::string& p) {
       // The length 6 is needed because the literal holds NUL bytes and would otherwise stop at
       // the first of them, which sits at offset 3.
       write_bytes(p, std::string("BM\x36\0\0\0", 6) + sample_panel_text());
     },
     "is not text (a NUL byte at offset 3)"},
    {"without_sections",
     [](const std::string& p) { write_bytes(p, "say hello\n"); },
     "has no [WindowNN] or [VcockpitNN] section"},
    // Its stamp changes with its permissions alone.
    {"made_unreadable",
     [](const std::string& p) {
       std::filesystem::permissions(p, std::filesystem::perms::none);
     },
     "cannot be read (Permission denied)"},
    {"too_large",
     [](const std::string& p) {
       // The 1 << 20 added spaces alone make 1048576 bytes, so the file is over that limit
       // whatever the size of the sample.
       write_bytes(p, sample_panel_text() + std::string(1 << 20, ' '));
     },
     "is larger than 1048576 bytes, more than a panel file can be"},
};

class PanelFileGoneBad : public LivePanelTest,
                         public ::testing::WithParamInterface<FileGoneBad> {};

TEST_P(PanelFileGoneBad, NamesTheFileWhileThePanelRunsOnUntilItIsBack) {
  // Root ignores the missing permissions and would read the file, so that case cannot fail as
  // expected.
  if (GetParam().name == std::string("made_unreadable") && geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
  ASSERT_EQ(post("/command", "model off").status, 200);
  ASSERT_EQ(post("/command", "set ALTITUDE 100").status, 200);
  const auto before = state();
  GetParam().spoil(path_);
  panel_->watch_file(Clock::now() + 1s);

  const auto s = state();
  // Unlike the broken-file cases, the whole message must match.
  EXPECT_EQ(s["error"], path_ + ": " + GetParam().error);
  EXPECT_EQ(s["generation"], 0);
  EXPECT_EQ(s["windows"], before["windows"]);
  panel_->tick(Clock::now() + 1s);
  EXPECT_GT(panel_->host().frame(), int64_t(before["frame"]));
  EXPECT_EQ(post("/command", "open 30").status, 200);
  // Looked at again, unchanged: the reason stays and nothing is rebuilt.
  panel_->watch_file(Clock::now() + 2s);
  EXPECT_EQ(state()["error"], path_ + ": " + GetParam().error);

  // Removing first gets rid of the folder or the permissionless file, so the new copy is an
  // ordinary readable file; for the removed case remove only returns false.
  std::filesystem::remove(path_);
  write_panel(sample_panel_text());
  panel_->watch_file(Clock::now() + 3s);
  EXPECT_EQ(state()["error"], nullptr);
  EXPECT_EQ(state()["generation"], 1);
  // The altitude set before the failure survives both the failure and the reload, because the
  // model is off.
  EXPECT_EQ(panel_->host().aircraft().number(
                find_aircraft_variable("ALTITUDE")->token),
            100);
}

INSTANTIATE_TEST_SUITE_P(LivePanel, PanelFileGoneBad,
                         ::testing::ValuesIn(kFilesGoneBad),
                         [](const auto& info) { return info.param.name; });

TEST_F(LivePanelTest, FileIsLookedAtOnlyEveryQuarterSecond) {
  write_panel(replaced(sample_panel_text(), kAirspeed,
                       "Corvelain_Instr!Airspeed, 600, 400, 80, 80"));
  // At 100ms after the time given to open, the file has not been looked at yet; by 300ms it has
  // been read once.
  panel_->watch_file(start_ + 100ms);
  EXPECT_EQ(panel_->generation(), 0);
  panel_->watch_file(start_ + 300ms);
  EXPECT_EQ(panel_->generation(), 1);
  // Unchanged since: nothing read.
  panel_->watch_file(start_ + 600ms);
  // The file has not changed since the read at 300ms, so nothing is read again.
  EXPECT_EQ(panel_->generation(), 1);
}

TEST_F(LivePanelTest, WatchingPagesAreToldOfFramesLinesAndState) {
  panel_->take_notices();
  // Nothing drawn while no page watches.
  panel_->tick(Clock::now() + 100ms);
  for (const auto& n : panel_->take_notices())
    EXPECT_NE(n.kind, LivePanelNotice::Kind::kFrame);

  panel_->set_drawing(true);
  panel_->tick(Clock::now() + 200ms);
  // take_panel_events returns pairs of an event name and its JSON text, in the order they were
  // raised.
  auto events = take_panel_events(*panel_);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "frame");
  const auto frame = nlohmann::json::parse(events.back().second);
  EXPECT_EQ(frame["frame"], panel_->host().frame());
  // The first drawing is news for every open window.
  EXPECT_EQ(frame["windows"], nlohmann::json::array({0}));

  const size_t from = panel_->transcript().size();
  ASSERT_EQ(post("/command", "open 30").status, 200);
  events = take_panel_events(*panel_);
  std::vector<std::string> names;
  for (const auto& [name, data] : events) names.push_back(name);
  // Opening a window gives, in this order, its transcript lines, the new state and a frame that
  // names only the window that changed.
  EXPECT_EQ(names, (std::vector<std::string>{"transcript", "state", "frame"}));
  const auto lines = nlohmann::json::parse(events[0].second);
  EXPECT_EQ(lines["from"], from);
  EXPECT_EQ(lines["lines"][0], "> open 30");
  EXPECT_EQ(nlohmann::json::parse(events[1].second)["windows"][4]["open"],
            true);
  EXPECT_EQ(nlohmann::json::parse(events[2].second)["windows"],
            nlohmann::json::array({4}));

  // A paused clock is news; its frames stop.
  ASSERT_EQ(post("/clock", "pause").status, 200);
  // Pausing raises only a state event, and the five-second tick after it draws nothing.
  events = take_panel_events(*panel_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "state");
  panel_->tick(Clock::now() + 5s);
  EXPECT_TRUE(take_panel_events(*panel_).empty());
}

// Every state told carries a number that grows with each change and only
// then, so a page can drop an answer older than a state pushed since.
TEST_F(LivePanelTest, StatesAreNumberedAsTheyChange) {
  // The sequence starts above 0.
  const int64_t first = state()["sequence"];
  EXPECT_GT(first, 0);
  // Running frames leaves the sequence alone; only changes such as opening a window or pausing
  // move it.
  ASSERT_EQ(post("/command", "frames 3").status, 200);
  EXPECT_EQ(state()["sequence"], first);
  take_panel_events(*panel_);
  ASSERT_EQ(post("/command", "open 30").status, 200);
  int64_t pushed = -1;
  for (const auto& [name, data] : take_panel_events(*panel_))
    if (name == "state") pushed = nlohmann::json::parse(data)["sequence"];
  EXPECT_GT(pushed, first);
  EXPECT_EQ(state()["sequence"], pushed);
  ASSERT_EQ(post("/clock", "pause").status, 200);
  EXPECT_GT(state()["sequence"].get<int64_t>(), pushed);
}

// A long command runs a step at a time between the answers to other
// requests; commands sent meanwhile wait their turn, and the clock and the
// file wait for them all.
TEST_F(LivePanelTest, ALongCommandRunsInStepsAndIsAnsweredWhenItEnds) {
  const int64_t start_frame = state()["frame"];
  HttpRequest long_one = make_request("POST", "/command", "seconds 10");
  // The connection number is how each outcome from work is matched to the request that waits for
  // it.
  long_one.connection = 5;
  EXPECT_TRUE(answer(long_one).deferred);
  HttpRequest next = make_request("POST", "/command", "frames 1");
  next.connection = 6;
  EXPECT_TRUE(answer(next).deferred);
  // A command that fails to parse is refused at once with 400 instead of waiting in the queue.
  EXPECT_EQ(post("/command", "nonsense").status, 400);
  EXPECT_TRUE(panel_->busy());

  // Each step runs at least one frame, even past its time.
  EXPECT_TRUE(panel_->work(Clock::now()).empty());
  // The first step ran some frames of the long command but not all 180 it needs.
  const int64_t stepped = state()["frame"];
  EXPECT_GT(stepped, start_frame);
  EXPECT_LT(stepped, start_frame + 180);
  // While commands are still running, tick does not advance the clock.
  panel_->tick(Clock::now() + 5s);
  EXPECT_EQ(state()["frame"], stepped);

  std::vector<std::pair<uint64_t, LiveCommandOutcome>> ended;
  // The 1000-step limit makes a command that never ends fail the test instead of hanging it.
  for (int i = 0; i < 1000 && panel_->busy(); ++i)
    for (auto& outcome : panel_->work(Clock::now() + 5ms))
      ended.push_back(std::move(outcome));
  ASSERT_FALSE(panel_->busy());
  // Both commands end in the order they arrived; the 181 frames are 180 for seconds 10 and 1 for
  // frames 1.
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].first, 5u);
  EXPECT_EQ(ended[1].first, 6u);
  EXPECT_EQ(state()["frame"], start_frame + 181);
  const std::vector<std::string>& transcript = panel_->transcript();
  const LiveCommandOutcome& seconds = ended[0].second;
  ASSERT_FALSE(seconds.lines.empty());
  EXPECT_EQ(seconds.lines.front(), "> seconds 10");
  // A command's lines are the transcript slice that starts at its from, and the next command's
  // lines begin right after them.
  EXPECT_TRUE(std::equal(seconds.lines.begin(), seconds.lines.end(),
                         transcript.begin() + ptrdiff_t(seconds.from)));
  EXPECT_EQ(ended[1].second.from, seconds.from + seconds.lines.size());
  EXPECT_EQ(ended[1].second.lines.front(), "> frames 1");
  const nlohmann::json answered =
      nlohmann::json::parse(command_answer(seconds).body);
  EXPECT_EQ(answered["lines"].size(), seconds.lines.size());
  // Not busy: a short command is answered at once again.
  EXPECT_FALSE(post("/command", "frames 1").deferred);
}

}  // namespace
