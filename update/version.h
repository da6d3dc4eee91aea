#pragma once

// The update server's host comes from the build (CMake cache ZAMREL_UPDATE_HOST).
#ifndef ZAMREL_UPDATE_HOST
#define ZAMREL_UPDATE_HOST "updates.zamrel.example"
#endif

inline constexpr const char APP_VERSION[] = "1.0.1";
inline constexpr const char APP_NAME[] = "Zamrel App";
inline constexpr const char UPDATE_URL[] = "https://" ZAMREL_UPDATE_HOST "/updates/versions_zamrel.json";
