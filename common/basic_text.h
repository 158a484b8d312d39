// The small text and number functions every program defines: the classic
// text-to-number and number-to-text conversions and the text helpers.
#pragma once

#include <string>
#include <string_view>

namespace qvm {

// Classic text-to-number: blanks anywhere are ignored, an optional sign,
// digits, one decimal point, an exponent (E or D); reading stops at the first
// character that cannot belong to a number; empty or non-numeric text is 0.
double text_value(std::string_view text);

// Classic short single-precision number text: a leading blank for a
// non-negative number, "-" for a negative one; at most 7 significant digits,
// no point for whole numbers, ".5" for one half, exponent form (1.234568E+07)
// for large and small values.
std::string str_text(float value);
// The same with 16 significant digits and a "D" exponent, for double precision.
std::string str_text_double(double value);

// str_text without the blank in front of non-negative numbers.
std::string number_text(float value);
std::string number_text_double(double value);

// (w - length(t)) / 2 blanks, rounded to the nearest whole number (an exact
// half rounds to even, as the classic conversion does), followed by t; t
// alone when it is at least as long as w.
std::string center_text(std::string_view text, int width);

// t up to, not including, the first run of `run` blanks in t + `run` blanks.
// MOVLIST and MERLIST use run 8, FRPRINT and WKSUMM 33.
std::string trim_text(std::string_view text, int run);

// v - floor(v / d) * d, in single precision.
float floor_mod(float divisor, float value);

// The character with code n + 65 ("A" for 0), and its inverse on the first
// character of t (0 for "A"; an empty text gives -65).
std::string letter_of(int n);
int letter_index(std::string_view text);

}  // namespace qvm
