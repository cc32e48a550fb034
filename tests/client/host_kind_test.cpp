/*
 * Checks how hostKindFromName maps a host name to a HostKind. When a name holds more than one
 * known text, the first in the parser's own order decides: "nuendo and cubase" gives cubase, and
 * "deliverance" gives live. Matching is case-sensitive and exact, so "REAPER" and "pro tools" are
 * unknown. Null and empty names give unknown.
 */
#include "client/host_kind.h"

#include <gtest/gtest.h>

using namespace norix;

TEST(HostKind, FirstTextFoundDecides)
{
    struct Row {
        const char* name;
        HostKind kind;
    };
    const Row rows[] = {
        {"reaper", HostKind::reaper},
        {"steinberg nuendo and cubase", HostKind::cubase},
        {"nuendo", HostKind::nuendo},
        {"vst3plugintesthost", HostKind::vst3PluginTestHost},
        {"my vsthost 2", HostKind::vsthost},
        {"ableton live 11", HostKind::live},
        {"deliverance", HostKind::live},
        {"pro tools", HostKind::unknown},
        {"protools", HostKind::protools},
        {"ardour", HostKind::ardour},
        {"bitwig standalone", HostKind::standalone},
        {"image-line fruity loops", HostKind::fruity},
        {"presonus studio one", HostKind::presonus},
        {"REAPER", HostKind::unknown},
        {"", HostKind::unknown},
        {nullptr, HostKind::unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name ? row.name : "(null)");
        EXPECT_EQ(hostKindFromName(row.name), row.kind);
    }
    // These numeric values of the enum are pinned.
    EXPECT_EQ(static_cast<int>(HostKind::vst3PluginTestHost), 28);
    EXPECT_EQ(static_cast<int>(HostKind::vsthost), 27);
    EXPECT_EQ(static_cast<int>(HostKind::live), 9);
}
