#pragma once
// Whether this machine opens a VAAPI device (a render node with a driver):
// tests of the hardware path expect the device-less fall-back without one
// and say what they skip with one.
namespace meltra_test {

bool vaapiDeviceOpens();

}  // namespace meltra_test
