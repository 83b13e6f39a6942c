/*
 * Checks that one CombineMesh on a parent gathers the meshes of the parts below it into a single
 * mesh drawn by that parent. Each test builds a small tree in its own World, adds the component
 * once the parts stand, runs one frame and then reads the parent's MeshShape and MeshRenderer.
 * Between them the tests cover the order and materials of the sub-meshes, the hand-over to a
 * collision mesh, and the change of vertices and normals into the parent's space.
 */
#include "util/combine_mesh.hpp"

#include "engine/mesh/mesh_components.hpp"
#include "engine/world/world.hpp"
#include "support/world_steps.hpp"

#include <gtest/gtest.h>

using namespace engine;

namespace {

std::shared_ptr<const Mesh> boxMesh(Color c) {
    auto m = std::make_shared<Mesh>();
    addBox(*m, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, c);
    return m;
}

// Every call makes a new object, so the tests can tell materials apart by pointer, whatever their
// names.
std::shared_ptr<const Material> material(std::string name) {
    return std::make_shared<Material>(Material{std::move(name), Color::rgb(0xffffff), nullptr});
}

// A part with a mesh and, when given a material, a renderer.
Object& part(World& w, Object& parent, const char* name, std::shared_ptr<const Material> mat) {
    auto& o = w.create(name, &parent);
    o.add<MeshShape>().mesh = boxMesh(Color::rgb(0x808080));
    if (mat) o.add<MeshRenderer>().materials = {std::move(mat)};
    return o;
}

// The tolerance is an absolute distance in world units; it leaves room for float rounding through
// the chain of matrices.
bool near(Vec3 a, Vec3 b) { return length(a - b) < 1e-3f; }

} // namespace

TEST(CombineMesh, ThreePartsGiveThreeSubMeshesWithTheirMaterialsInOrderAndSwitchThePartsOff) {
    World w(test::kTps);
    auto& scenery = w.create("Scenery");
    auto grass = material("grass"), stone = material("stone"), wood = material("wood");
    Object* parts[3] = {&part(w, scenery, "a", grass), &part(w, scenery, "b", stone), &part(w, scenery, "c", wood)};
    // Neither a part switched off nor a holder without a renderer draws anything afterwards.
    part(w, scenery, "hidden", material("never")).setActive(false);
    part(w, *parts[1], "bare", nullptr);
    scenery.add<util::CombineMesh>();
    test::frames(w, 1);

    auto* shape = scenery.get<MeshShape>();
    auto* renderer = scenery.get<MeshRenderer>();
    ASSERT_TRUE(shape && shape->mesh && renderer);
    const Mesh& combined = *shape->mesh;
    EXPECT_EQ(combined.name, "Combined");
    // Depth first: a, b, b's bare child, c.
    ASSERT_EQ(combined.subMeshCount(), 4u);
    ASSERT_EQ(renderer->materials.size(), 4u);
    EXPECT_EQ(renderer->materials[0], grass);
    EXPECT_EQ(renderer->materials[1], stone);
    EXPECT_EQ(renderer->materials[2], nullptr);
    // The bare part keeps an empty sub-mesh and a null material, so index i means the same part in
    // both lists; without that slot wood would move from 3 to 2.
    EXPECT_EQ(combined.subMesh(2).count, 0u);
    EXPECT_EQ(renderer->materials[3], wood);
    const std::size_t box = boxMesh({})->vertices.size();
    for (std::size_t i : {0u, 1u, 3u}) EXPECT_EQ(combined.subMesh(i).count, box) << i;
    // Four sub-meshes but only three boxes of vertices, as the bare part adds none.
    EXPECT_EQ(combined.vertices.size(), 3 * box);
    EXPECT_TRUE(renderer->enabled);
    for (Object* p : parts) EXPECT_FALSE(p->get<MeshRenderer>()->enabled) << p->name;
    // A part that was left out keeps its renderer as it was, so switching the object on later
    // would still show it.
    EXPECT_TRUE(scenery.find("hidden")->get<MeshRenderer>()->enabled);
}

TEST(CombineMesh, TheCollisionMeshBecomesTheCombinedMesh) {
    World w(test::kTps);
    auto& rocks = w.create("Rocks");
    auto& collider = rocks.add<MeshCollider>();
    collider.mesh = boxMesh({});
    part(w, rocks, "rock", material("stone"));
    rocks.add<util::CombineMesh>();
    test::frames(w, 1);
    ASSERT_NE(rocks.get<MeshShape>(), nullptr);
    // Compares pointers: the collider must share the combined mesh itself, not hold an equal copy.
    EXPECT_EQ(collider.mesh, rocks.get<MeshShape>()->mesh);

    // Without a collision mesh none is made.
    auto& trees = w.create("Trees");
    part(w, trees, "tree", material("leaf"));
    trees.add<util::CombineMesh>();
    test::frames(w, 1);
    EXPECT_EQ(trees.get<MeshCollider>(), nullptr);
}

TEST(CombineMesh, APartMovedAndTurnedUnderAMovedGroupIsDrawnWhereItWas) {
    World w(test::kTps);
    auto& group = w.create("Group");
    group.setLocalPosition({20, 0, -5});
    group.setLocalRotation(fromEuler({0, 30, 0}));
    group.setLocalScale({2, 2, 2});
    auto& holder = w.create("holder", &group);
    holder.setLocalPosition({3, 1, 4});
    holder.setLocalRotation(fromEuler({10, 75, 0}));
    auto& p = part(w, holder, "part", material("stone"));
    p.setLocalPosition({-1, 0, 2});
    p.setLocalRotation(fromEuler({0, -40, 15}));
    p.setLocalScale({1, 3, 1});

    // World positions are taken before the component is added, as the reference for the combined
    // vertices, which are matched by index and so must keep their source order.
    std::vector<Vec3> before;
    const Mesh& src = *p.get<MeshShape>()->mesh;
    for (auto& v : src.vertices) before.push_back(p.worldMatrix().transformPoint(v.p));
    Vec3 upBefore = normalize(rotate(p.rotation(), {0, 1, 0}));

    group.add<util::CombineMesh>();
    test::frames(w, 1);
    const Mesh& combined = *group.get<MeshShape>()->mesh;
    ASSERT_EQ(combined.vertices.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_TRUE(near(group.worldMatrix().transformPoint(combined.vertices[i].p), before[i])) << i;
    // The top face still faces the part's up, whatever the scale.
    Vec3 top = combined.vertices[24].n;   // the +y face of the box
    // A normal is a direction, so the transformed origin is subtracted to cancel the group's
    // translation, and normalizing removes its scale of 2. That scale is uniform and so does not
    // tilt the normal.
    Vec3 topWorld = normalize(group.worldMatrix().transformPoint(top) - group.worldMatrix().transformPoint({}));
    // A dot product above 0.99 allows about 8 degrees between the two unit vectors.
    EXPECT_GT(dot(topWorld, upBefore), 0.99f);
}
