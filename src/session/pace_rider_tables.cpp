/*
 * Holds two fixed name tables and builds a numbered list of picture addresses. The names live in
 * static storage, so the returned references stay valid for the whole run. The addresses are built
 * afresh on each call from the host passed in.
 */
#include "session/pace_rider_tables.hpp"

namespace session {

const std::array<std::string_view, kTrackRaceNameCount>& trackRaceNames() {
    // Names repeat, for instance Luna and Rider_Max, so a name cannot serve as a key. A missing
    // entry would still compile and leave an empty name at the end.
    static constexpr std::array<std::string_view, kTrackRaceNameCount> names = {
        "风一样的少年", "Rider_Max", "小鹿乱撞", "☆追风者☆", "Ironlegs", "晨跑达人", "Luna", "骑行侠",
        "Pedal Pete", "山间清风", "Sprint King", "快乐单车", "骑行侠", "Cadence", "踏浪而行", "Marco",
        "夜骑少女", "TurboTom", "逆风飞翔", "Velo", "云端骑士", "Ava_Rides", "老司机", "~Breeze~",
        "Luna", "KOM Hunter", "一路向北", "Nina", "铁人三项", "Spin Doctor", "轻舟已过", "Jonas",
        "晨曦", "Climber", "桨声灯影", "Rowan", "Rider_Max", "☆Nova☆", "小飞侠", "Hugo",
        "破浪", "Aero", "悠闲骑手", "Sam", "疾风", "Maya", "划桨人", "Watt Wizard",
        "追光者", "Leo", "不服就骑", "Iris", "Nora", "奔跑吧", "Finn", "★冠军★",
        "清晨五点", "Zoe", "踏雪寻梅", "Kai", "长风破浪", "Ella", "千里之行", "Milo",
        "Rex", "骑遇", "Oskar", "浪里白条", "Ivy", "山海", "Theo", "晚风",
        "Cleo", "追梦人"};
    return names;
}

const std::array<std::string_view, kFreeRideNameCount>& freeRideNames() {
    // Keep the list in step with its count; an extra entry fails to compile.
    static constexpr std::array<std::string_view, kFreeRideNameCount> names = {
        "绿道骑士", "Ana", "湖畔微风", "☆Ride On☆", "Bram", "江南烟雨", "Coco", "林间小路",
        "Dario", "骑行日记", "Emil", "远方", "Fay", "单车少年", "Gus", "桨影",
        "Hana", "环湖一圈", "Ines", "晨光", "Jules", "风车", "Kira", "慢骑",
        "Lars", "海风", "Mila", "♪骑乐♪", "Nico", "河畔", "Olga", "山路十八弯",
        "Pia", "星光", "Quinn", "月下", "Rosa", "青山", "Sven", "白云",
        "Tara", "花开", "Ugo", "大桥", "Vera", "海浪", "Wim", "乘风",
        "Xena", "木兰", "Yuri", "~漫步~", "Zara", "远山", "Abel", "竹林",
        "Bea", "Coco", "春风", "Dina", "秋叶", "Egon", "冬雪", "Flo",
        "夏荷", "Gia", "骑行侠", "Hal", "燕子", "Ida", "柳絮", "Jon", "飞鸟", "★远征★"};
    return names;
}

std::vector<std::string> freeRideAvatars(const std::string& imageHost) {
    std::vector<std::string> out;
    out.reserve(kFreeRideAvatarCount);
    // imageHost must come without a trailing slash. The numbers run from 0 to 31, fewer than the
    // 74 names, so a name's index may lie outside this list.
    for (std::size_t i = 0; i < kFreeRideAvatarCount; ++i) out.push_back(imageHost + "/avatars/" + std::to_string(i) + ".jpg");
    return out;
}

} // namespace session
