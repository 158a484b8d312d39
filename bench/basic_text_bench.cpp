// Costs of the conversions every report line goes through: formatted print
// of a listing line and the text-to-number reading of record fields.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "common/values/basic_text.h"
#include "common/values/print_using.h"

namespace {

// A titles' listing line: number, title, date, copy count.
constexpr std::string_view listing_template =
    "#####  \\                              \\  \\        \\  ######";

// Parsing happens before the loop, so the timed part is the write alone; set against
// BM_PrintUsingParseAndWrite, the gap is the cost of parsing plus a fresh string each pass.
void BM_PrintUsingParsedOnce(benchmark::State& state) {
  const qvm::UsingTemplate t = qvm::UsingTemplate::parse(listing_template);
  const qvm::UsingValue values[] = {
      qvm::UsingValue::single(1234), qvm::UsingValue::text("CASABLANCA"),
      qvm::UsingValue::text("01-15-1990"), qvm::UsingValue::single(3)};
  std::string line;
  for (auto _ : state) {
    // The string lives outside the loop and clearing it normally keeps its capacity, so later
    // passes reuse the buffer rather than time an allocation.
    line.clear();
    t.write(line, values);
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_PrintUsingParsedOnce);

// A money column: rounding, commas and the dollar sign.
void BM_PrintUsingMoney(benchmark::State& state) {
  const qvm::UsingTemplate t = qvm::UsingTemplate::parse("$$##,###,###.##");
  // 1234567.5 fits a float's 24-bit significand exactly, so the literal itself brings in no
  // rounding error.
  const qvm::UsingValue value = qvm::UsingValue::single(1234567.5f);
  std::string line;
  for (auto _ : state) {
    line.clear();
    t.write(line, {value});
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_PrintUsingMoney);

// The template is parsed on every pass, and the returned string is also destroyed inside the timed
// loop.
void BM_PrintUsingParseAndWrite(benchmark::State& state) {
  for (auto _ : state) {
    std::string line = qvm::print_using(
        listing_template, {qvm::UsingValue::single(1234), qvm::UsingValue::text("CASABLANCA"),
                           qvm::UsingValue::text("01-15-1990"), qvm::UsingValue::single(3)});
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_PrintUsingParseAndWrite);

// The view must outlive the run; the captures below point at string literals, which do.
void BM_TextValue(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    double value = qvm::text_value(text);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK_CAPTURE(BM_TextValue, padded_money, std::string_view("  12.50   "));
BENCHMARK_CAPTURE(BM_TextValue, whole, std::string_view("1234"));
BENCHMARK_CAPTURE(BM_TextValue, empty, std::string_view(""));

void BM_NumberText(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = qvm::number_text(12.5f);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_NumberText);

}  // namespace

// Expands to main(), so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
