// Keys typed at random into the editors that write a store file (FRPRINT's
// store and corporate office editors, which save FRANCH.DTA on Esc): control
// characters, Ctrl-Z, line feeds, NUL, the function keys, the cursor keys
// and macros that play control characters. After each run FRANCH.DTA must
// still be 14 lines of text that reads back whole, and every program that
// reads the store must start on it.
//
// The input's first byte chooses the editor; every other byte is one key:
// the codes below 0x80 the character of that code (a quarter of them
// control characters, so that they come often), 0x80 to 0x9F Enter (the
// next field), 0xA0 to 0xDF the characters of code page 437 from 0xC0 up,
// and from 0xE0 up the keys of `special_keys`. Ctrl-D, whose DOS-function
// screen would run what follows as a shell command, types a Ctrl-Z
// instead. The script ends with Esc, the editor's save.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime/program.h"
#include "franchise/franchise_info.h"
#include "frprint/frprint_program.h"
#include "merlist/merlist_program.h"
#include "movlist/movlist_program.h"
#include "tools/demo_store.h"
#include "wksumm/wksumm_program.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* today = "04-10-2026";

constexpr std::string_view special_keys[] = {
    "{Enter}", "{Esc}",   "{F1}",    "{F2}",        "{F10}",  "{Bksp}", "{Left}", "{Right}",
    "{Alt-1}", "{Alt-2}", "{Alt-3}", "{Ctrl-Home}", "{Home}", "{Tab}",  "{Up}",   "{Down}",
};

// A small demo store in a folder of its own, made once per process, with
// macros that play control characters.
struct FuzzStore {
  FuzzStore() {
    char pattern[] = "/tmp/qvm-editor-keys-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) __builtin_trap();
    root = made;
    qvm::DemoStoreOptions options;
    options.out_dir = root / "data";
    options.copies = 40;
    options.today = today;
    qvm::make_demo_store(options);
    franchise = read(data_file("FRANCH.DTA"));
    std::ofstream(root / "settings.toml")
        << "data_path = \"" << (root / "data").string() << "/\"\n"
        << "sort_path = \"" << (root / "data").string() << "/\"\n"
        << "program_path = \"" << (root / "prog").string() << "/\"\n"
        << "printer_output = \"dir:" << (root / "PRINTS").string() << "\"\n"
        << "[macros]\n"
        << "alt_1 = \"A{Chr-10}B{Chr-26}\"\n"
        << "alt_2 = \"{Chr-13}{Chr-0}{Chr-127}\"\n"
        << "alt_3 = \"X{Chr-10}{Enter}\"\n"
        << "ctrl_home = \"{Chr-26}{Esc}\"\n";
  }
  ~FuzzStore() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path data_file(const std::string& name) const { return root / "data" / name; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  qvm::ProgramRun run(const qvm::ProgramDefinition& program, const std::string& keys) const {
    return qvm::run_program_in_process(
        program, {"--config", (root / "settings.toml").string(), "--today", today, "--keys", keys});
  }

  fs::path root;
  std::string franchise;  // FRANCH.DTA as made
};

std::string key_script(const std::uint8_t* data, std::size_t size) {
  std::string script = size > 0 && data[0] % 2 == 1 ? "4" : "3";
  for (std::size_t k = 1; k < size; ++k) {
    const std::uint8_t b = data[k];
    if (b >= 0xE0) {
      script += special_keys[(b - 0xE0) % std::size(special_keys)];
    } else if (b >= 0xA0) {
      script += "{Chr-" + std::to_string(b + 0x20) + "}";
    } else if (b >= 0x80) {
      script += "{Enter}";
    } else if (b < 0x40 && b >= 0x20 && b % 2 == 0) {
      // Half of the punctuation and digits make room for more control
      // characters.
      script += "{Chr-" + std::to_string(b == 0x24 ? 26 : b - 0x20) + "}";
    } else if (b == 4) {
      script += "{Chr-26}";
    } else {
      script += "{Chr-" + std::to_string(b) + "}";
    }
  }
  return script + "{Esc}";
}

// FRANCH.DTA as the editors must leave it: 14 lines, each ended by CR LF,
// no other control character, reading back as 14 values.
bool franchise_file_whole(const FuzzStore& store) {
  const std::string bytes = FuzzStore::read(store.data_file("FRANCH.DTA"));
  int lines = 0;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const auto c = static_cast<unsigned char>(bytes[k]);
    if (c == '\r') {
      if (k + 1 >= bytes.size() || bytes[k + 1] != '\n') return false;
      ++lines;
      ++k;
    } else if (c < ' ' || c == 127) {
      return false;
    }
  }
  if (lines != qvm::franchise_line_count) return false;
  try {
    qvm::load_franchise_info(store.data_file("FRANCH.DTA").string());
  } catch (...) {
    return false;
  }
  return true;
}

bool started_cleanly(const qvm::ProgramRun& run) {
  return run.exit_status == qvm::exit_status::normal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzStore store;
  {
    std::ofstream(store.data_file("FRANCH.DTA"), std::ios::binary | std::ios::trunc)
        << store.franchise;
  }
  // A monthly report the keys chose prints here; nothing is kept.
  std::error_code ignored;
  fs::remove_all(store.root / "PRINTS", ignored);
  const qvm::ProgramRun edit = store.run(qvm::frprint_program(), key_script(data, size));
  // The run may end on the menu, in an editor, or having started WKSUMM or
  // FRMENU (recorded, not run); never on the error screen.
  if (edit.exit_status == qvm::exit_status::ended_on_error ||
      edit.exit_status == qvm::exit_status::start_up_failure) {
    __builtin_trap();
  }
  if (!franchise_file_whole(store)) __builtin_trap();
  // Every program that reads the store starts on it.
  for (const qvm::ProgramDefinition& program : {qvm::frprint_program(), qvm::wksumm_program(),
                                                qvm::movlist_program(), qvm::merlist_program()}) {
    if (!started_cleanly(store.run(program, ""))) __builtin_trap();
  }
  return 0;
}
