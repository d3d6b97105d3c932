/*
 * Converts between decibels and linear ratios, 0 dB being ratio 1.
 */
#pragma once

float DbToRatio(float db);
float RatioToDb(float ratio);
