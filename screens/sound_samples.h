// The sound mixer's test samples for the twelve characters: "test_" and one
// lower-case word per character slot. The sample game ships one of each.
#pragma once

inline constexpr const char* kCharacterTestWords[12] = {
    "aoi", "kaede", "sora", "hina", "ren", "yuki", "mio", "rin", "kou", "nagi", "sakura", "tsubasa"};
