// The twelve build profiles, from the one table in profiles.def.
#pragma once

#include "launcher/profile.h"

enum class ProfileId {
#define PROFILE(deliverable, ...) deliverable,
#include "profiles/profiles.def"
#undef PROFILE
};

inline constexpr Profile kProfiles[] = {
#define PROFILE(deliverable, pathFile, warningFile, warningProgram, filterLabel, width, height, generation, \
                iconColour)                                                                                 \
    {#deliverable, pathFile, warningFile, warningProgram, filterLabel, width, height, Generation::generation},
#include "profiles/profiles.def"
#undef PROFILE
};

constexpr const Profile& ProfileOf(ProfileId id) { return kProfiles[static_cast<int>(id)]; }
