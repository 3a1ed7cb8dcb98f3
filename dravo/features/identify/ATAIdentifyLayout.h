#pragma once

#include <cstdint>
#include <span>

// The layout of the IDENTIFY DEVICE data as the rendering shows it: one row per word or word
// range and, for the words that hold flags or small fields, one entry per bit field. Data, run
// by one renderer.
namespace dravo::features::identify::ata::layout {

// How a row's value text is built.
enum class Rule : std::uint8_t {
    Word,             // the one word, 4 digits
    Words,            // the words of the range, lowest first, 4 digits each
    WordsDescending,  // the same, highest first
    Number64,         // the range's 8 bytes as one little-endian number
    Number32,         // the range's 4 bytes as one little-endian number
    Bytes,            // every byte in buffer order, 2 digits each
    SerialNumber,     // device attributes, not the identify words
    Firmware,
    ModelNumber,
};

struct WordRow {
    std::uint8_t first;
    std::uint8_t last;
    const char* description;
    Rule rule;
};

struct BitField {
    std::uint8_t word;
    std::uint8_t high;
    std::uint8_t low;
    const char* description;
    // Digits of the value; 0 means one per four bits or part of four.
    std::uint8_t digits = 0;
};

// In output order: words ascending, each word's fields from the highest bit down.
std::span<const WordRow> wordRows();
std::span<const BitField> bitFields();

}  // namespace dravo::features::identify::ata::layout
