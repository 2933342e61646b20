#pragma once

#include "DiscoverySource.h"

#include <memory>
#include <vector>

/** How long one scan lets every discovery source look, in milliseconds. */
constexpr int DiscoveryTimeoutMs = 2000;

/**
 * Every way this platform has of finding the computers of the LAN, made afresh for one scan.
 * The neighbourhood asks them side by side and merges their answers.
 */
std::vector<std::unique_ptr<DiscoverySource>> createDiscoverySources();
