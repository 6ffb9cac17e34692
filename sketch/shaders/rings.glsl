// Rings of the spectrum: each ring is a frequency, lowest in the middle, as bright as the
// analyser says; the waveform runs across the middle. A Shadertoy image shader: it reads only
// iChannel0 (the music) and the usual inputs.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float r = length(uv);
    float a = atan(uv.y, uv.x);
    // The radius picks the bin: a square root spreads the bass over more rings.
    float bin = sqrt(clamp(r / 0.7, 0.0, 1.0));
    float level = texture(iChannel0, vec2(bin * 0.5, 0.25)).x;
    float ring = smoothstep(0.35, 0.0, abs(fract(r * 24.0) - 0.5)) * level;
    vec3 hue = 0.5 + 0.5 * cos(6.2831 * (bin + vec3(0.0, 0.33, 0.67)) + iTime * 0.3 + a);
    vec3 colour = hue * ring * 1.4;
    // The waveform as a thin line across the picture.
    float x = fragCoord.x / iResolution.x;
    float wave = texture(iChannel0, vec2(x, 0.75)).x - 0.5;
    float line = smoothstep(0.006, 0.0, abs(uv.y - wave * 0.5));
    colour += vec3(1.0, 0.9, 0.8) * line;
    fragColor = vec4(colour * smoothstep(0.75, 0.55, r) + 0.6 * vec3(line), 1.0);
}
