#pragma once
// A linked GLSL program with its uniforms looked up by name once.
#include "render/gl_api.hpp"

#include <initializer_list>
#include <string>
#include <utility>

namespace render {

class Shader {
public:
    Shader() = default;
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Attributes get the locations of `attributes` in order. False with the compiler's words.
    bool build(const Gl& gl, const char* vertexSrc, const char* fragmentSrc,
               std::initializer_list<const char*> attributes, std::string& error);
    void use() const { gl_->UseProgram(program_); }
    GLint uniform(const char* name) const { return gl_->GetUniformLocation(program_, name); }

private:
    const Gl* gl_ = nullptr;
    GLuint program_ = 0;
};

} // namespace render
