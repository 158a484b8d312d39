// CPU cost of one keystroke in the field editor, from the key leaving the
// headless console to the updated video memory (and the picture handed back
// to the console), on a 30-character text field.
//
// The fixed-iteration runs are for instruction counts under callgrind:
//   valgrind --tool=callgrind field_editor_bench
//       --benchmark_filter='TextFieldKeystrokes/iterations:1000$'
// and the same with 3000; the difference in Ir divided by 2000 x 31
// keystrokes is the count per keystroke without the start-up.
#include <benchmark/benchmark.h>

#include <string>

#include "common/forms/field_editor.h"
#include "common/screen/headless_console.h"
#include "common/state/shared_state.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

constexpr int field_length = 30;
constexpr int keystrokes = field_length + 1;  // the characters and Enter

void TextFieldKeystrokes(benchmark::State& st) {
  SharedState state;
  init_shared_state(state, DisplayKind::colour80);
  HeadlessConsole console;
  Session session(state, test_traits::frprint(), console);
  FieldParams field;
  field.field_type = 1;
  field.row = 5;
  field.col = 10;
  field.length = field_length;
  field.initial = "OLD VALUE";
  const auto script = parse_key_script(std::string(field_length, 'x') + "{Enter}");

  for (auto _ : st) {
    console.set_script(script);
    EditResult result = edit_field(session, field);
    benchmark::DoNotOptimize(result);
    if (result.field_value.size() != static_cast<std::size_t>(field_length)) {
      st.SkipWithError("the field did not take the keys");
      break;
    }
  }
  st.SetItemsProcessed(st.iterations() * keystrokes);
  st.counters["per_keystroke"] = benchmark::Counter(
      keystrokes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(TextFieldKeystrokes);
BENCHMARK(TextFieldKeystrokes)->Iterations(1000);
BENCHMARK(TextFieldKeystrokes)->Iterations(3000);

}  // namespace
}  // namespace qvm

BENCHMARK_MAIN();
