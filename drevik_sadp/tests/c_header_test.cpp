// Drives the C-compiled checks of the public header through the shared library.
#include <gtest/gtest.h>

extern "C" {
int sadp_c_lifecycle(void);
int sadp_c_symbol_visible(const char* name);
}

TEST(DrevikSadpCHeader, LifecycleFromC) { EXPECT_EQ(sadp_c_lifecycle(), 0); }

TEST(DrevikSadpCHeader, InterfaceIsExportedAndInternalsAreNot) {
    for (const char* name : {"drevik_sadp_init", "drevik_sadp_start", "drevik_sadp_stop", "drevik_sadp_search",
                             "drevik_sadp_send_msg", "drevik_sadp_set_eth", "drevik_start_activator",
                             "drevik_stop_activator", "drevik_activate_device"}) {
        EXPECT_TRUE(sadp_c_symbol_visible(name)) << name;
    }
    for (const char* name : {"mirv_broadcast_start", "mirv_sniffer_start", "utl_log_set_callback"}) {
        EXPECT_FALSE(sadp_c_symbol_visible(name)) << name;
    }
}
