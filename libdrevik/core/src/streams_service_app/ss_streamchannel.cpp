// Stream channels of the service role and their subscribers: one frame sent
// to a channel reaches every subscribed connection, as the frame kind allows,
// under that connection's own cipher.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "streams_service_app/ss_node.h"

namespace {

struct ChannelKey {
    uint8_t channel;
    uint8_t streamtype;
};

ss_streamchannel_node_s* channel_of(tree_node* node) {
    return node != nullptr && node->type == SS_NODE_STREAMCHANNEL ? static_cast<ss_streamchannel_node_s*>(node->data)
                                                                   : nullptr;
}

int match_channel(tree_node* node, void* arg) {
    const auto* key = static_cast<ChannelKey*>(arg);
    const ss_streamchannel_node_s* c = channel_of(node);
    return c != nullptr && c->channel == key->channel && c->streamtype == key->streamtype && node->errtype.load() == 0;
}

// The open stream channel of the pair, with a reference, or null.
tree_node* find_channel(uint8_t channel, uint8_t streamtype) {
    tree_node* root = sservice_root();
    ChannelKey key{channel, streamtype};
    return root != nullptr ? tree_find(root, match_channel, &key) : nullptr;
}

struct SubscriberWalk {
    uint32_t connid;
    int action;  // 0 find, 1 close, 2 set audio
    uint8_t audio;
};

int subscriber_of_conn(tree_node* node, void* arg) {
    auto* walk = static_cast<SubscriberWalk*>(arg);
    ss_subscriber_node_s* sub = ss_subscriber_of(node);
    if (sub == nullptr || sub->connid != walk->connid || node->errtype.load() != 0) return 0;
    if (walk->action == 1) tree_node_close(node, SS_ERR_LOCAL_CLOSE);
    if (walk->action == 2) sub->audioopen.store(walk->audio);
    return walk->action == 0 ? 1 : 0;
}

// Whether the subscriber gets a frame of this kind; a key frame starts video.
bool kind_allows(ss_subscriber_node_s* sub, uint8_t kind) {
    switch (kind) {
    case SS_KIND_KEYFRAME:
        sub->videostarted.store(1);
        return true;
    case SS_KIND_VIDEO_P:
    case SS_KIND_VIDEO_B:
        return sub->videostarted.load() != 0;
    case SS_KIND_AUDIO:
    case SS_KIND_AUDIO2:
        return sub->audioopen.load() != 0;
    default:
        return true;
    }
}

struct Frame {
    uint8_t channel, streamtype, kind;
    const char* buf1;
    const char* buf2;
    uint32_t len1, len2, skip;
    uint8_t flag;
};

int send_to_subscriber(tree_node* node, void* arg) {
    const auto* f = static_cast<const Frame*>(arg);
    ss_subscriber_node_s* sub = ss_subscriber_of(node);
    if (sub == nullptr || node->errtype.load() != 0) return 0;
    tree_node* conn = sservice_find_node(sub->connid);
    if (conn != nullptr && conn->errtype.load() == 0 && kind_allows(sub, f->kind))
        sservice_stream_senddata_data(conn, f->channel, f->streamtype, f->kind, f->buf1, f->buf2, f->len1, f->len2,
                                      f->skip, f->flag);
    tree_node_unref(conn);
    return 0;
}

int answer_open(tree_node* conn, int code, uint8_t channel, uint8_t streamtype) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "{\"operation\":\"openclose_streamchannel_res\", \"code\":%d, \"param\":{\"channel\":%d, "
                  "\"streamtype\":%d}}",
                  code, channel, streamtype);
    return sservice_send_cmd_bynode(conn, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

}  // namespace

uint32_t sservice_streamchannel_open(uint8_t channel, uint8_t streamtype) {
    tree_node* root = sservice_root();
    if (root == nullptr) return 0;
    tree_node* existing = find_channel(channel, streamtype);
    if (existing != nullptr) {
        tree_node_unref(existing);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "streamchannel haven open err\n");
        return 0;
    }
    ss_streamchannel_node_s record{channel, streamtype};
    uint32_t id = 0;
    if (tree_add_son(root, &record, sizeof record, SS_NODE_STREAMCHANNEL, &id, 0) == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        return 0;
    }
    return id;
}

int sservice_streamchannel_close(uint32_t nodeid) {
    tree_node* node = sservice_find_node(nodeid);
    if (node == nullptr) return -1;
    int result = 0;
    if (channel_of(node) == nullptr)
        result = -2;
    else
        tree_node_close(node, SS_ERR_LOCAL_CLOSE);  // its subscribers with it
    tree_node_unref(node);
    return result;
}

void openclosestreamchannel_deal(tree_node* conn, const cJSON* json) {
    const cJSON* param = cJSON_GetObjectItem(json, "param");
    int64_t channel = 0, streamtype = 0, openflag = 0;
    if (param == nullptr || !ss_json_number(param, "channel", &channel) || !ss_json_number(param, "openflag", &openflag))
        return;
    ss_json_number(param, "streamtype", &streamtype);
    const uint8_t ch = static_cast<uint8_t>(channel), st = static_cast<uint8_t>(streamtype);
    const uint8_t open = static_cast<uint8_t>(openflag);
    ss_conn_s view{};
    if (!ss_conn_of(conn, &view)) return;
    tree_node* stream_channel = find_channel(ch, st);
    if (stream_channel == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "streamchannel haven not open err channel = %d\n", ch);
        return;
    }
    tree_node* subscriber = nullptr;
    if (open != 0) {
        void* mem = tree_alloc(sizeof(ss_subscriber_node_s));
        auto* sub = mem != nullptr ? new (mem) ss_subscriber_node_s : nullptr;
        uint32_t id = 0;
        if (sub != nullptr) {
            sub->connid = conn->nodeid;
            sub->videostarted.store(0);
            sub->audioopen.store(0);
            subscriber = tree_add_son_owned(stream_channel, sub, SS_NODE_SUBSCRIBER, &id, 0);
        }
        if (subscriber == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
            tree_node_unref(stream_channel);
            return;
        }
        SSYSTEM_LOG(SSYSTEM_LOG_INFO, "openclosestreamchannel_deal newnode->nodeid = %d\n", static_cast<int>(id));
    } else {
        SubscriberWalk walk{conn->nodeid, 1, 0};
        tree_find_below(stream_channel, subscriber_of_conn, &walk);
        SSYSTEM_LOG(SSYSTEM_LOG_INFO, "openclosestreamchannel_deal close clientnode->nodeid = %d\n",
                    static_cast<int>(conn->nodeid));
    }
    int verdict = 0;
    if (view.callbacks->onstreamchannel != nullptr)
        verdict = view.callbacks->onstreamchannel(view.service_usrdata, conn->nodeid, view.usrdata, ch, st, open);
    if (open != 0) {
        if (verdict != 0) tree_node_close(subscriber, SS_ERR_LOCAL_CLOSE);
        answer_open(conn, verdict != 0 ? -1 : 0, ch, st);
    }
    tree_node_unref(stream_channel);
}

void setaudiomute_deal(tree_node* conn, const cJSON* json) {
    const cJSON* param = cJSON_GetObjectItem(json, "param");
    if (param == nullptr) return;
    int64_t audio = 0, channel = 0, streamtype = 0;
    ss_json_number(param, "openaudioflag", &audio);
    ss_json_number(param, "channel", &channel);
    ss_json_number(param, "streamtype", &streamtype);
    tree_node* stream_channel = find_channel(static_cast<uint8_t>(channel), static_cast<uint8_t>(streamtype));
    if (stream_channel == nullptr) return;
    SubscriberWalk walk{conn->nodeid, 2, static_cast<uint8_t>(audio)};
    tree_find_below(stream_channel, subscriber_of_conn, &walk);
    tree_node_unref(stream_channel);
}

void ss_streamchannel_senddata(tree_node* node, uint8_t channel, uint8_t streamtype, uint8_t framekind,
                               const char* buf1, const char* buf2, uint32_t len1, uint32_t len2, uint32_t skip,
                               uint8_t flag) {
    Frame f{channel, streamtype, framekind, buf1, buf2, len1, len2, skip, flag};
    tree_find_below(node, send_to_subscriber, &f);
}

bool ss_subscription_allows(tree_node* conn, uint8_t channel, uint8_t streamtype, uint8_t framekind) {
    tree_node* stream_channel = find_channel(channel, streamtype);
    if (stream_channel == nullptr) return true;  // no channel: sent directly
    SubscriberWalk walk{conn->nodeid, 0, 0};
    tree_node* sub = tree_find_below(stream_channel, subscriber_of_conn, &walk);
    bool allowed = true;
    if (ss_subscriber_node_s* s = ss_subscriber_of(sub)) allowed = kind_allows(s, framekind);
    tree_node_unref(sub);
    tree_node_unref(stream_channel);
    return allowed;
}
