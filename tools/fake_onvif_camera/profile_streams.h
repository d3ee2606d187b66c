#pragma once
// The streams behind the camera's profiles: the n-th profile's RTSP path and
// the mounts an RTSP server (tools/rtsp_peer) serves them with, each at its
// profile's size, so that a client asking for a profile's stream gets the
// picture that profile describes.
#include <string>
#include <vector>

#include "camera_state.h"

namespace fake_onvif {

// "/media/chn/<n>", n from 1.
std::string streamPath(int n);

// One rtsp_peer mount per profile, in the profiles' order:
// "/media/chn/<n>=<codec>,<width>x<height>,15,<colour>", where the height
// follows the width at 16:9 as the profile's encoder configuration says. A
// profile encoding neither H264 nor H265 gets an H264 stream of its size.
std::vector<std::string> streamMounts(const std::vector<ProfileScript>& profiles);

}  // namespace fake_onvif
