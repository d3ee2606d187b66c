#pragma once
// A second module that reads packets the way the audio/video library does:
// it pops them, takes its own reference and frees both through the exported
// packet functions. Built as its own shared library for the tests.
class AVPacketQueue;

extern "C" {
// Pops up to `count` packets (timeoutMs each); returns how many carried data.
int packetpeer_consume(AVPacketQueue* queue, int count, int timeoutMs);
}
