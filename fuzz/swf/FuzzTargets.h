// The bodies of the SWF fuzz targets, callable from libFuzzer and from the corpus
// replay test alike.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzSwfTags(const uint8_t* data, size_t size);
int FuzzSwfItems(const uint8_t* data, size_t size);
int FuzzSwfReader(const uint8_t* data, size_t size);
