// The benchmark's simple shader: a few instructions a pixel, one read of the music.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    float level = texture(iChannel0, vec2(uv.x * 0.5, 0.25)).x;
    fragColor = vec4(uv * level, 0.5 + 0.5 * sin(iTime), 1.0);
}
