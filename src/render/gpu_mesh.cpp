/*
 * Uploads a mesh's vertices once into a static buffer and draws them as triangles, whole or by
 * range. The Gl is kept by reference and must outlive the object.
 */
#include "render/gpu_mesh.hpp"

#include <algorithm>
#include <cstddef>

namespace render {

GpuMesh::GpuMesh(const Gl& gl, const Mesh& mesh) : gl_(gl), count_(GLsizei(mesh.vertices.size())) {
    gl.GenVertexArrays(1, &vao_);
    gl.GenBuffers(1, &vbo_);
    gl.BindVertexArray(vao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(Vertex)), mesh.vertices.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, p)));
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, n)));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, c)));
    // The vertex array now remembers the buffer and the layout of the three attributes, so a draw
    // only has to bind it.
    gl.BindVertexArray(0);
}

GpuMesh::~GpuMesh() {
    gl_.DeleteBuffers(1, &vbo_);
    gl_.DeleteVertexArrays(1, &vao_);
}

void GpuMesh::draw() const {
    if (!count_) return;
    gl_.BindVertexArray(vao_);
    gl_.DrawArrays(GL_TRIANGLES, 0, count_);
}

void GpuMesh::drawRange(std::size_t first, std::size_t count) const {
    if (!count || first >= std::size_t(count_)) return;
    // Comparing with what is left avoids the overflow of first + count: of 300 vertices, first 270
    // with count 60 draws 30.
    count = std::min(count, std::size_t(count_) - first);
    gl_.BindVertexArray(vao_);
    gl_.DrawArrays(GL_TRIANGLES, GLint(first), GLsizei(count));
}

} // namespace render
