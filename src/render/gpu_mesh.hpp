#pragma once
// A Mesh uploaded once into a vertex array (position, normal, colour).
#include "render/gl_api.hpp"
#include "render/mesh_builder.hpp"

namespace render {

class GpuMesh {
public:
    GpuMesh(const Gl& gl, const Mesh& mesh);
    ~GpuMesh();
    GpuMesh(const GpuMesh&) = delete;
    GpuMesh& operator=(const GpuMesh&) = delete;
    void draw() const;
    void drawRange(std::size_t first, std::size_t count) const;   // vertices, three per triangle
    std::size_t triangles() const { return std::size_t(count_) / 3; }

private:
    const Gl& gl_;
    GLuint vao_ = 0, vbo_ = 0;
    GLsizei count_ = 0;
};

} // namespace render
