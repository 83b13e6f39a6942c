/*
 * Builds a linked program from a vertex and a fragment source: build compiles each one, fixes the
 * attribute locations and links, stopping at the first failure with the driver's log in the error
 * string. It keeps a pointer to the Gl it was given, and use, uniform and the destructor call
 * through it, so that Gl must outlive the Shader.
 */
#include "render/shader.hpp"

#include <string_view>
#include <vector>

namespace render {

Shader::~Shader() {
    if (program_) gl_->DeleteProgram(program_);
}

// Sources are written for GLSL 3.30; the context's own version line takes the place of theirs,
// so the same source compiles on desktop GL and on ES.
static GLuint compile(const Gl& gl, GLenum kind, const char* source, std::string& error) {
    std::string_view body = source;
    constexpr std::string_view kOwnVersion = "#version 330 core\n";
    // The line is cut only on an exact match at the very start, newline included; a source that
    // begins otherwise goes in whole behind the context's line.
    if (body.starts_with(kOwnVersion)) body.remove_prefix(kOwnVersion.size());
    const std::string text = std::string(gl.glslVersion()) + std::string(body);
    const char* src = text.c_str();
    GLuint s = gl.CreateShader(kind);
    if (!s) {
        error = std::string("the driver made no ") + (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader";
        return 0;
    }
    gl.ShaderSource(s, 1, &src, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

bool Shader::build(const Gl& gl, const char* vertexSrc, const char* fragmentSrc,
                   std::initializer_list<const char*> attributes, std::string& error) {
    gl_ = &gl;
    GLuint vs = compile(gl, GL_VERTEX_SHADER, vertexSrc, error);
    if (!vs) return false;
    GLuint fs = compile(gl, GL_FRAGMENT_SHADER, fragmentSrc, error);
    if (!fs) { gl.DeleteShader(vs); return false; }
    program_ = gl.CreateProgram();
    gl.AttachShader(program_, vs);
    gl.AttachShader(program_, fs);
    GLuint loc = 0;
    // Locations count up from 0 in list order and take effect at the link, so they have to be
    // bound before it.
    for (const char* a : attributes) gl.BindAttribLocation(program_, loc++, a);
    gl.LinkProgram(program_);
    // An attached shader is only flagged for deletion here; GL frees it once the program goes.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetProgramInfoLog(program_, sizeof log, nullptr, log);
        error = std::string("shader link: ") + log;
        return false;
    }
    return true;
}

} // namespace render
