#include "qorvmd/iotcmd.h"

#include <gtest/gtest.h>

#include "baselib/common/clock.h"

namespace pellwin::qorvmd {
namespace {

TEST(IotCmd, ANewMessageHasNoCommandsAndTheCurrentMillisecondTime) {
    int64_t before = common::GetTimeMs();
    IotCmd m = NewIotCmd();
    int64_t after = common::GetTimeMs();
    EXPECT_EQ(m->cmds_size(), 0);
    EXPECT_GE(m->timestamp(), before);
    EXPECT_LE(m->timestamp(), after);
}

TEST(IotCmd, AGivenMessageIsWrappedNotCopied) {
    auto msg = std::make_shared<::common::QeiotCmd>();
    msg->set_did("d1");
    IotCmd m = NewIotCmd(msg);
    EXPECT_EQ(m->timestamp(), 0);
    m->set_seq(9);
    EXPECT_EQ(msg->seq(), 9);
    EXPECT_EQ(m.Msg(), msg);
}

TEST(IotCmd, CreatedCommandsAppearInCreationOrderAndKnowTheirOwner) {
    IotCmd m = NewIotCmd();
    BaseCmd first = m.CreateBCmd();
    first->set_cid(1);
    BaseCmd second = m.CreateBCmd();
    second->set_cid(2);
    // The first wrapper still reaches its command after more were added.
    first->add_pint(7);
    ASSERT_EQ(m->cmds_size(), 2);
    EXPECT_EQ(m->cmds(0).cid(), 1);
    EXPECT_EQ(m->cmds(0).pint(0), 7);
    EXPECT_EQ(m->cmds(1).cid(), 2);
    ASSERT_TRUE(first.Owner());
    EXPECT_EQ(first.Owner()->Msg(), m.Msg());
}

TEST(IotCmd, ACommandKeepsItsMessageAliveAfterTheBuilderIsGone) {
    BaseCmd cmd = [] {
        IotCmd m = NewIotCmd();
        m->set_did("kept");
        return m.CreateBCmd();
    }();
    cmd->set_cid(5);
    EXPECT_EQ((*cmd.Owner())->did(), "kept");
    EXPECT_EQ((*cmd.Owner())->cmds(0).cid(), 5);
}

TEST(BaseCmd, NewAndResetGiveAnEmptyCommand) {
    BaseCmd fresh = NewBaseCmd();
    ASSERT_TRUE(fresh.Cmd());
    EXPECT_FALSE(fresh.Owner());
    EXPECT_EQ(fresh->ByteSizeLong(), 0u);

    auto given = std::make_shared<::common::BaseCmd>();
    given->set_cid(3);
    given->add_pint(1);
    given->add_pfloat(1.5f);
    given->add_pstr("s");
    given->set_pbs("b");
    BaseCmd wrapped = NewBaseCmd(given);
    EXPECT_EQ(wrapped->cid(), 3);
    wrapped.Reset();
    EXPECT_EQ(given->cid(), 0);
    EXPECT_EQ(given->pint_size() + given->pfloat_size() + given->pstr_size(), 0);
    EXPECT_TRUE(given->pbs().empty());
}

}  // namespace
}  // namespace pellwin::qorvmd
