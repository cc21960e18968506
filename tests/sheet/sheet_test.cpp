// Calibration plots and contact sheets: a gauge of the tests' own whose
// callback converts its variable through a miscalibrated copy of a table is
// flagged where it departs and nowhere else; the real module's sweep flags
// nothing; the tachometer's listing and a sheet's failure cells; and bad
// requests leave the output folder as they found it.
#include "host/sheet/sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "elements/declare.h"
#include "host/core/host.h"
#include "host/loader/loader.h"
#include "host/render/render.h"
#include "host/sheet/contact.h"
#include "host/sheet/replica.h"
#include "host/sheet/sweep.h"

namespace fs = std::filesystem;

namespace {

// What cairo and fontconfig keep between pictures is let go once every
// test has drawn, as the host does before it ends.
class DrawingCaches : public testing::Environment {
 public:
  void TearDown() override { release_drawing_caches(); }
};
// gtest takes ownership of an environment passed to AddGlobalTestEnvironment, and its TearDown
// runs after every test in the run. The constant exists only so that registration happens during
// static initialization, before main starts the tests.
testing::Environment* const drawing_caches =
    testing::AddGlobalTestEnvironment(new DrawingCaches);

// The variable token that every needle below reads. The sheet labels it ENGINE_RPM, as the contact
// test's expected labels show.
constexpr int32_t kEngineRpm = 390;

// The conversion a gauge might make from its variable to its dial's unit,
// a straight line, and a copy of it whose 2,000 entry was written as 2,300.
struct ConversionPoint {
  // One row of a conversion table: a variable value and the dial value it becomes. Rows must rise
  // in `from` for the search in convert to work.
  double from, to;
};
// The identity conversion over 0 to 3,000. A dial using it reads exactly what its table expects,
// so nothing departs.
constexpr ConversionPoint kTrueConversion[] = {
    {0, 0}, {1000, 1000}, {2000, 2000}, {3000, 3000}};
// This copy agrees with the true table at 0, 1,000 and 3,000, so the error grows linearly to 300
// at 2,000 and shrinks back to zero on either side.
constexpr ConversionPoint kMiscalibratedConversion[] = {
    {0, 0}, {1000, 1000}, {2000, 2300}, {3000, 3000}};

// Beyond its ends the value passes unchanged.
template <size_t N>
double convert(const ConversionPoint (&table)[N], double value) {
  // The negated test also sends NaN straight through, because every comparison with NaN is false.
  if (!(value >= table[0].from && value <= table[N - 1].from)) return value;
  // The first segment whose upper end reaches the value is interpolated linearly. For example,
  // 1,500 in the miscalibrated table falls between 1,000 and 2,000 and gives 1000 + 500 * 1300 /
  // 1000 = 1,650.
  for (size_t i = 0; i + 1 < N; ++i)
    if (value <= table[i + 1].from)
      return table[i].to + (value - table[i].from) *
                               (table[i + 1].to - table[i].to) /
                               (table[i + 1].from - table[i].from);
  return value;
}

// The needle callback. It takes the number in the needle's source and passes it through the true
// table, so the drawn value equals the variable.
double GAUGE_CALL true_dial(ElementHeader* head) {
  return convert(kTrueConversion,
                 element_as<NeedleElement>(head)->source.value.number);
}
// The same callback through the miscalibrated copy. At 2,000 it returns 2,300, which the needle
// then places by the table as if it were the variable.
double GAUGE_CALL miscalibrated_dial(ElementHeader* head) {
  return convert(kMiscalibratedConversion,
                 element_as<NeedleElement>(head)->source.value.number);
}

// A quarter turn from straight down to due left over 0 to 3,000.
NonlinearityEntry true_table[] = {mark(0, 100, 200), mark(3000, 0, 100)};
// The marks match true_table exactly. The sweep takes the table as the expected angle, so any
// departure on this gauge comes only from the callback.
NonlinearityEntry miscalibrated_table[] = {mark(0, 100, 200),
                                           mark(3000, 0, 100)};
// The same marks again, on a needle with no callback and a failure list, so this gauge isolates
// the failure cells.
NonlinearityEntry failing_table[] = {mark(0, 100, 200), mark(3000, 0, 100)};
// The first field of each row is the key the contact sheet labels ("failure 20", "failure 5").
// kFailuresEnd closes the list and gets no cell of its own.
constexpr FailureEntry two_failures[] = {{20, 3, 0}, {5, 1, 0}, kFailuresEnd};

// The chains point at the headers and the headers point at the chains' lists, so the headers must
// be declared before either is defined.
extern GaugeHeader true_gauge, miscalibrated_gauge, failing_gauge;

// A background image at the origin, then the needle at (100, 100) with pivot (1, 1) on the engine
// token. The needle is element 2 in the sheet's labels.
ElementChain true_chain{&true_gauge,
                        static_image({.bitmap = 1, .at = {0, 0}, .flags = 0x3}),
                        needle({.bitmap = 2,
                                .at = {100, 100},
                                .pivot = {1, 1},
                                .token = kEngineRpm,
                                .table = true_table,
                                .callback = true_dial,
                                .flags = 0x3})};
ElementChain miscalibrated_chain{
    &miscalibrated_gauge,
    static_image({.bitmap = 1, .at = {0, 0}, .flags = 0x3}),
    needle({.bitmap = 2,
            .at = {100, 100},
            .pivot = {1, 1},
            .token = kEngineRpm,
            .table = miscalibrated_table,
            .callback = miscalibrated_dial,
            .flags = 0x3})};
// No callback here, so the needle follows its table directly. The failures list gives the contact
// sheet something to toggle.
ElementChain failing_chain{
    &failing_gauge, static_image({.bitmap = 1, .at = {0, 0}, .flags = 0x3}),
    needle({.bitmap = 2,
            .at = {100, 100},
            .pivot = {1, 1},
            .token = kEngineRpm,
            .table = failing_table,
            .flags = 0x3,
            .failures = two_failures})};

// The names given here are the names the tests and placements look gauges up by.
GaugeHeader true_gauge = gauge_header({.name = "True_Dial",
                                       .width_mm = 50,
                                       .elements = true_chain.list(),
                                       .mouse_areas = nullptr});
GaugeHeader miscalibrated_gauge =
    gauge_header({.name = "Miscalibrated_Dial",
                  .width_mm = 50,
                  .elements = miscalibrated_chain.list(),
                  .mouse_areas = nullptr});
GaugeHeader failing_gauge = gauge_header({.name = "Failing_Dial",
                                          .width_mm = 50,
                                          .elements = failing_chain.list(),
                                          .mouse_areas = nullptr});

// The same identifiers the gauge table test expects of the real module's ImportTable (0x0F, then a
// zero terminator). The fixture is therefore shaped like the real records.
constinit ImportTableRecord fixture_imports = {{{0x0F, nullptr}, {0, nullptr}}};
// module_id and version repeat the real Linkage's values. The gauge list ends with nullptr, as the
// real one must.
LinkageRecord fixture_linkage = {
    .module_id = 0x13,
    .init = nullptr,
    .deinit = nullptr,
    .flags = 0,
    .status = 0,
    .version = 0x900,
    .gauges = {&true_gauge, &miscalibrated_gauge, &failing_gauge, nullptr}};

// Wraps the fixture records under the module name that each GaugePlacement below refers to.
LoadedModule fixture_module() {
  return {&fixture_imports, &fixture_linkage, nullptr, "Sheet_Fixture"};
}

// A host of one window holding `gauge`, started.
std::unique_ptr<Host> one_gauge_host(const char* gauge) {
  // A single 200 by 200 window holding a single placement of the same size, so the gauge fills the
  // window.
  PanelConfig panel;
  panel.file = "fixture";
  PanelWindow window;
  window.width = window.height = 200;
  GaugePlacement placement;
  placement.module = "Sheet_Fixture";
  placement.gauge = gauge;
  placement.width = placement.height = 200;
  window.gauges.push_back(placement);
  panel.windows.push_back(window);
  auto created = Host::create(fixture_module(), std::move(panel));
  // std::get throws if create returned its other alternative. A host that fails to build therefore
  // ends the test with an exception rather than a null dereference.
  auto host = std::move(std::get<std::unique_ptr<Host>>(created));
  // The host is started before anything is swept or drawn from it.
  host->start();
  return host;
}

GaugePlot sweep_of(Host& host, const char* gauge) {
  // The host from one_gauge_host holds exactly the one gauge named, so that is the instance the
  // sweep gets.
  return sweep_gauge(host, *host.find_instance(gauge, 1));
}

TEST(SheetSweep, MiscalibratedConversionIsFlaggedWhereItDeparts) {
  auto host = one_gauge_host("Miscalibrated_Dial");
  const GaugePlot plot = sweep_of(*host, "Miscalibrated_Dial");
  ASSERT_EQ(plot.curves.size(), 1u);
  const Curve& curve = plot.curves[0];
  // The sweep reports the table's two marks as the curve's calibration marks, taken from the
  // needle's table and not from the callback.
  ASSERT_EQ(curve.marks.size(), 2u);
  EXPECT_NEAR(curve.marks[0].value, 0, 1e-6);
  EXPECT_NEAR(curve.marks[1].value, 3000, 1e-6);
  ASSERT_FALSE(curve.departures.empty());
  // The copy is off by 300 at 2,000 and true at 1,000 and 3,000: 0.03
  // degrees a unit puts the 0.5-degree edge about 56 units inside each.
  double worst_value = 0, worst_off = 0;
  // The copy is exact at 1,000 and 3,000, so every departure must lie strictly between them.
  for (const Departure& d : curve.departures) {
    EXPECT_GT(d.value, 1000) << d.value;
    EXPECT_LT(d.value, 3000) << d.value;
    if (std::abs(d.result - d.expected) > worst_off)
      worst_off = std::abs(d.result - d.expected), worst_value = d.value;
  }
  // The largest gap is 300 units at 2,000, which at 0.03 degrees a unit is 9 degrees.
  EXPECT_NEAR(worst_value, 2000, 20);
  EXPECT_NEAR(worst_off, 9, 0.2);
  // Within 50 units of 1,000 or 3,000 the error is at most 0.3 * 50 = 15 units, or 0.45 degrees.
  // That is below the 0.5-degree edge, so these points must stay unflagged.
  for (const CurvePoint& point : curve.points)
    if (point.value < 1050 || point.value > 2950) {
      EXPECT_FALSE(point.departs) << point.value;
    }
  // The listing's departure count must match the curve's own count.
  EXPECT_NE(plot_listing(plot).find("departures over 0.5 degrees: " +
                                    std::to_string(curve.departures.size())),
            std::string::npos);
}

TEST(SheetSweep, TrueConversionIsNotFlagged) {
  auto host = one_gauge_host("True_Dial");
  const GaugePlot plot = sweep_of(*host, "True_Dial");
  ASSERT_EQ(plot.curves.size(), 1u);
  EXPECT_TRUE(plot.curves[0].departures.empty());
  // The sweep is dense, more than a hundred points across the range.
  EXPECT_GT(plot.curves[0].points.size(), 100u);
  // 20 % beyond the table at each end.
  EXPECT_NEAR(plot.curves[0].points.front().value, -600, 1);
  EXPECT_NEAR(plot.curves[0].points.back().value, 3600, 1);
}

TEST(SheetContact, EachFailureKeyHasACellOfItsOwn) {
  auto host = one_gauge_host("Failing_Dial");
  GaugeInstance& gauge = *host->find_instance("Failing_Dial", 1);
  const GaugePlot plot = sweep_gauge(*host, gauge);
  WindowRenderer renderer(std::make_unique<MemoryBitmaps>());
  // The sheet is drawn into memory bitmaps, so no files are written.
  const ContactSheet sheet = contact_sheet(*host, gauge, renderer, plot);
  std::vector<std::string> labels;
  for (const SheetCell& cell : sheet.cells) labels.push_back(cell.label);
  for (const char* expected :
       {"failure 5 active", "failure 20 active", "day",
        "night, panel lights on", "element 2: ENGINE_RPM 0 rpm",
        "element 2: ENGINE_RPM 3000 rpm"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end())
        << expected;
  // Exactly two failure cells, one for each real key in two_failures. The terminator produces no
  // cell.
  EXPECT_EQ(std::count_if(
                labels.begin(), labels.end(),
                [](const std::string& l) { return l.starts_with("failure"); }),
            2);
}

// Reads the whole file as bytes. A file that does not exist reads as an empty string, so the find
// checks on it fail instead of throwing.
std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class SheetFolder : public testing::Test {
 protected:
  // The process id and test name keep concurrent runs and separate tests in separate folders.
  // Removing first clears anything left by an earlier run.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("sheet_test_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(SheetFolder, RealModuleFlagsNothingAndTheTachometerShowsItsTable) {
  LoadedModule module;
  std::string error;
  ASSERT_TRUE(load_module("", module, error)) << error;
  std::ostringstream out, err;
  // Writes a plot listing, a plot image and a contact sheet for every gauge of the loaded module
  // into the test folder.
  ASSERT_EQ(
      write_sheets_running(
          module, {.gauge = "all", .out_folder = folder_.string()}, out, err),
      kSheetWritten)
      << err.str();
  // Nothing on standard output mentions a departure.
  EXPECT_EQ(out.str().find("depart"), std::string::npos) << out.str();
  size_t listings = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    // 9 is the length of ".plot.txt". Cutting it off leaves the gauge name, which is used to find
    // the two images beside each listing.
    if (!name.ends_with(".plot.txt")) continue;
    ++listings;
    EXPECT_NE(read_text(entry.path()).find("\n0 departures\n"),
              std::string::npos)
        << name;
    for (const char* kind : {".plot.png", ".sheet.png"})
      EXPECT_TRUE(
          fs::exists(folder_ / (name.substr(0, name.size() - 9) + kind)))
          << name;
  }
  EXPECT_EQ(listings, 60u);
  // No staging folder may remain after a successful write.
  EXPECT_FALSE(fs::exists(folder_ / ".sheet-partial"));

  const std::string tachometer = read_text(folder_ / "Tachometer.plot.txt");
  EXPECT_NE(tachometer.find("element 2 needle value: ENGINE_RPM (rpm)"),
            std::string::npos)
      << tachometer;
  // The last two calibration points share an angle, so the needle's travel ends at 3,200, and the
  // stops line reports exactly that.
  EXPECT_NE(tachometer.find("  calibration points (6):\n"
                            "    0 -> 180.526\n"
                            "    300 -> 194.899\n"
                            "    500 -> 228.532\n"
                            "    2300 -> 425.886\n"
                            "    3200 -> 524.97\n"
                            "    3500 -> 524.97\n"
                            "  stops: 0, 3200\n"),
            std::string::npos)
      << tachometer;

  // A tank's level is listed in gallons beside its raw unit, and the stop
  // a bisection finds a hair from empty reads 0.
  const std::string fuel = read_text(folder_ / "Fuel_Quantity_Left.plot.txt");
  EXPECT_NE(fuel.find("  stops: 0 (0 US gallons), "), std::string::npos)
      << fuel;
  EXPECT_NE(fuel.find("    0 (0 US gallons) -> "), std::string::npos) << fuel;
  // A tiny value printed in exponent form would show "e-". plot_number prints such values as 0, as
  // the number cases below check.
  EXPECT_EQ(fuel.find("e-"), std::string::npos) << fuel;

  const std::string index = read_text(folder_ / "index.html");
  const size_t engine = index.find("<h2>Engine instruments</h2>");
  const size_t toggles = index.find("<h2>Panel window toggles</h2>");
  ASSERT_NE(engine, std::string::npos);
  ASSERT_NE(toggles, std::string::npos);
  // The tachometer's link must fall between the engine heading and the toggles heading, which
  // places it in the engine section.
  const size_t tachometer_link = index.find("href=\"Tachometer.plot.png\"");
  EXPECT_GT(tachometer_link, engine);
  EXPECT_LT(tachometer_link, toggles);
}

TEST_F(SheetFolder, UnknownGaugeNamesTheNearestAndWritesNothing) {
  std::ostringstream out, err;
  // The misspelled name matches no gauge, so the request is rejected before anything is written.
  EXPECT_EQ(write_sheets_running(
                fixture_module(),
                {.gauge = "Miscalibrated_Dail", .out_folder = folder_.string()},
                out, err),
            kSheetBadInput);
  // Every gauge of the fixture is offered, with the closest spelling first.
  EXPECT_NE(err.str().find("holds no gauge named \"Miscalibrated_Dail\" "
                           "(nearest: Miscalibrated_Dial, True_Dial, "
                           "Failing_Dial)"),
            std::string::npos)
      << err.str();
  // SetUp removed the folder, and a rejected request does not create it.
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(SheetFolder, OutputFolderThatCannotBeMadeIsAClearError) {
  // A regular file sits where a parent directory of the output folder must be, so that folder
  // cannot be created.
  fs::create_directories(folder_);
  std::ofstream(folder_ / "a_file") << "x";
  const std::string out_folder = (folder_ / "a_file" / "sheets").string();
  std::ostringstream out, err;
  EXPECT_EQ(write_sheets_running(
                fixture_module(),
                {.gauge = "True_Dial", .out_folder = out_folder}, out, err),
            kSheetNotWritten);
  EXPECT_NE(err.str().find("cannot create the output folder " + out_folder),
            std::string::npos)
      << err.str();
  // Only a_file remains in the folder. No partial output was left beside it.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(folder_), fs::directory_iterator()),
      1);
}

TEST_F(SheetFolder, AFailureHalfWayLeavesTheFolderAsItWas) {
  // A listing where a plot is to go: the sheet cannot be put in place.
  fs::create_directories(folder_ / "True_Dial.plot.png");
  // A file from before the run, which must survive the failed write untouched.
  std::ofstream(folder_ / "earlier.txt") << "kept";
  std::ostringstream out, err;
  EXPECT_EQ(write_sheets_running(
                fixture_module(),
                {.gauge = "all", .out_folder = folder_.string()}, out, err),
            kSheetNotWritten);
  EXPECT_FALSE(err.str().empty());
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only the two entries present before the run remain. No listing, image or staging folder from
  // the failed write is left.
  EXPECT_EQ(names,
            (std::vector<std::string>{"True_Dial.plot.png", "earlier.txt"}));
  EXPECT_EQ(read_text(folder_ / "earlier.txt"), "kept");
}

}  // namespace

namespace {

// A gauge of another maker as its file's records give it: a needle on the
// engine speed with a callback that cannot run here, and a failure list.
InspectedGauge foreign_gauge() {
  // A gauge described as its records would be read from another module's file, not as code of this
  // program.
  InspectedGauge gauge;
  gauge.name = "Their_Tachometer";
  gauge.version = 0x320;
  gauge.default_width_mm = 60;
  InspectedElement face;
  face.number = 1;
  face.kind = kStaticImage;
  face.bitmap = 100;
  InspectedElement needle;
  needle.number = 2;
  needle.kind = kNeedle;
  needle.bitmap = 101;
  needle.x = 100;
  needle.y = 100;
  // The needle's single source reads the engine token. The curve is expected to name it
  // ENGINE_RPM.
  needle.sources = {{.name = "source", .token = kEngineRpm, .var_type = 0}};
  // The second and third marks sit at the same point, so travel stops at 3,000. Straight below the
  // needle's position (100, 100) reads 180 degrees, and due left reads 270.
  needle.table = {{.x = 100, .y = 200, .value = 0, .angle = 0},
                  {.x = 0, .y = 100, .value = 3000, .angle = 0},
                  {.x = 0, .y = 100, .value = 3500, .angle = 0}};
  needle.fields = {{.name = "max turn rate degrees", .value = int64_t(0)}};
  // A callback address that exists in the other module but cannot be called here. left_out reports
  // it, and the needle follows its table alone.
  needle.links = {{.name = "callback", .present = true, .address = 0x1000}};
  // One failure key, so the sheet should hold exactly one failure cell.
  needle.failures = std::vector<FailureRow>{{.key = 2, .action = 0}};
  gauge.elements = {face, needle};
  return gauge;
}

TEST(SheetReplica, AForeignGaugeIsDrivenFromItsRecordsAndSaysWhatItLeavesOut) {
  GaugeReplica replica(foreign_gauge(), "Their_Module");
  // The callback is the only part of the records the replica cannot reproduce.
  EXPECT_EQ(replica.left_out(),
            (std::vector<std::string>{
                "element 2 needle: its callback cannot run here"}));
  PanelConfig panel;
  panel.file = "replica";
  PanelWindow window;
  window.width = window.height = 200;
  GaugePlacement placement;
  placement.module = "Their_Module";
  placement.gauge = "Their_Tachometer";
  placement.width = placement.height = 200;
  window.gauges.push_back(placement);
  panel.windows.push_back(window);
  // The replica supplies a module built from its records, and the host places the gauge from it
  // like any other.
  auto created = Host::create(replica.module(), std::move(panel));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Host>>(created));
  Host& host = *std::get<std::unique_ptr<Host>>(created);
  host.start();
  GaugeInstance& gauge = *host.find_instance("Their_Tachometer", 1);
  const GaugePlot plot = sweep_gauge(host, gauge);
  ASSERT_EQ(plot.curves.size(), 1u);
  const Curve& curve = plot.curves[0];
  EXPECT_EQ(curve.variable, "ENGINE_RPM");
  ASSERT_EQ(curve.marks.size(), 3u);
  EXPECT_NEAR(curve.marks[0].result, 180, 1e-9);
  EXPECT_NEAR(curve.marks[1].result, 270, 1e-9);
  // The 3,500 mark repeats the 3,000 mark's point, so the travel ends at 3,000.
  EXPECT_EQ(curve.stops, (std::vector<double>{0, 3000}));
  // With no callback running, the drawn angle is the table's own angle, so nothing departs.
  EXPECT_TRUE(curve.departures.empty());
  WindowRenderer renderer(std::make_unique<MemoryBitmaps>());
  const ContactSheet sheet = contact_sheet(host, gauge, renderer, plot);
  EXPECT_EQ(std::count_if(sheet.cells.begin(), sheet.cells.end(),
                          [](const SheetCell& cell) {
                            return cell.label == "failure 2 active";
                          }),
            1);
  // The host lives in `created` and is stopped here before that variant is destroyed at the end of
  // scope.
  host.stop();
}

struct NumberCase {
  const char* name;
  double value;
  const char* text;
};

// Gives gtest the case's name when it prints a parameter, instead of a dump of the struct's bytes.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class SheetNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(SheetNumbers, ReadAsTheListingPrintsThem) {
  EXPECT_EQ(plot_number(GetParam().value), GetParam().text);
}

// Values within a hair of zero print as 0 with no exponent, whole values print without decimals,
// trailing digits are trimmed, and NaN and infinity print as "nan" and "-inf".
INSTANTIATE_TEST_SUITE_P(
    Values, SheetNumbers,
    testing::ValuesIn(std::vector<NumberCase>{
        {"hair_below_zero", -4.33681e-22, "0"},
        {"hair_above_zero", 3e-19, "0"},
        {"whole", 8388608, "8388608"},
        {"decimals_trimmed", 180.5260001, "180.526"},
        {"negative", -1677721.6, "-1677721.6"},
        {"not_a_number", std::numeric_limits<double>::quiet_NaN(), "nan"},
        {"infinite", -std::numeric_limits<double>::infinity(), "-inf"},
    }),
    [](const testing::TestParamInfo<NumberCase>& info) {
      // The case name becomes the test's suffix, so each name must be unique and a valid
      // identifier.
      return std::string(info.param.name);
    });

struct StopsCase {
  const char* name;
  std::vector<CalibrationMark> marks;
  std::vector<double> expected;
};

void PrintTo(const StopsCase& c, std::ostream* out) { *out << c.name; }

// Points along the marks' own line, every 10 units from -100 to 400.
Curve along(const std::vector<CalibrationMark>& marks) {
  Curve curve;
  curve.marks = marks;
  // Points are sampled beyond the marks at both ends. None is marked as departing.
  for (int v = -100; v <= 400; v += 10)
    curve.points.push_back({double(v), between_marks(marks, v), false});
  return curve;
}

class SheetStops : public testing::TestWithParam<StopsCase> {};

TEST_P(SheetStops, AreWhereTheTravelEnds) {
  EXPECT_EQ(find_stops(along(GetParam().marks)), GetParam().expected);
}

// With no flat ends, the stops are the first and last marks. Flat runs at 0 to 50 and 250 to 300
// put the stops at 50 and 250. A single mark gives no stops.
INSTANTIATE_TEST_SUITE_P(
    Tables, SheetStops,
    testing::ValuesIn(std::vector<StopsCase>{
        {"rising_no_stop", {{0, 10}, {300, 100}}, {0, 300}},
        {"stop_at_both_ends",
         {{0, 10}, {50, 10}, {250, 90}, {300, 90}},
         {50, 250}},
        {"falling", {{0, 100}, {200, 20}, {300, 20}}, {0, 200}},
        {"one_mark", {{0, 10}}, {}},
    }),
    [](const testing::TestParamInfo<StopsCase>& info) {
      // Uses each case's name as its test suffix.
      return std::string(info.param.name);
    });

}  // namespace
