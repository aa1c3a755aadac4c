import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readDeployConfig } from './scripts/deploy.mjs';

// The deployment's account service and image origins, shared with the native build (scripts/deploy.mjs).
const deploy = readDeployConfig();

/**
 * The Latin subset of Inter is what the first screen's text is drawn in: the page asks for it
 * while the script is still loading, so the first paint does not wait for the font. The other
 * subsets are fetched only if some text needs them.
 */
function preloadFirstScreenFont(): Plugin {
  return {
    name: 'quorvel-preload-first-screen-font',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const font = Object.keys(ctx.bundle ?? {}).find((f) => /^assets\/inter-latin-wght-normal-[\w-]+\.woff2$/.test(f));
        if (!font) throw new Error('the build has no Latin subset of Inter to preload');
        return [
          {
            tag: 'link',
            attrs: { rel: 'preload', href: `/${font}`, as: 'font', type: 'font/woff2', crossorigin: '' },
            injectTo: 'head',
          },
        ];
      },
    },
  };
}

// The built files are embedded in the executable and served under a content policy that allows
// scripts, styles and fonts only from the app itself: one script, one style sheet, every asset a
// file of its own (never a data: address).
export default defineConfig({
  plugins: [react(), preloadFirstScreenFont()],
  base: '/',
  define: {
    __QUORVEL_ACCOUNT_SERVICE__: JSON.stringify({
      origin: deploy.accountOrigin,
      publicKey: deploy.accountPublicKey,
      accountFunction: deploy.accountFunction,
    }),
    __QUORVEL_IMAGE_ORIGINS__: JSON.stringify(deploy.imageOrigins),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test-setup.ts'],
    restoreMocks: true,
    // Flows through the whole app open several on-demand pages; under a loaded machine that is
    // slower than the default five seconds, never endless.
    testTimeout: 20000,
  },
});
