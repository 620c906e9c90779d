/*
 * Defines the shared live sample rate, which begins at SAMPLE_RATE_HZ.
 */
#include "audio/sample_rate.hpp"

std::atomic<int> audio_sample_rate{SAMPLE_RATE_HZ};
