#pragma once
// The renderer's audio files: what they hold (AudioFormat.h), reading a
// file or a stream (AudioReader.h) and writing one (AudioWriter.h).
#include "AudioFormat.h"
#include "AudioReader.h"
#include "AudioWriter.h"
