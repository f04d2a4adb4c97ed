import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { resolve } from 'node:path';
import { serveStatic, type RequestHandler, type StaticServer } from './static-server';

/** Debian's Chromium; a test never downloads a browser of its own. */
export const chromiumPath = process.env.QM_CHROMIUM ?? '/usr/bin/chromium';

/** The built front end that the end-to-end tests load. */
export const buildRoot = resolve(process.env.QM_FRONTEND_BUILD ?? 'build/frontend');

export async function launchChromium(): Promise<Browser> {
	return chromium.launch({
		executablePath: chromiumPath,
		headless: true,
		args: [
			'--no-sandbox',
			'--disable-quic',
			// Keep Chromium's own background look-ups off the closed network.
			'--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1'
		]
	});
}

export interface E2eSession {
	browser: Browser;
	server: StaticServer;
	baseUrl: string;
	/** A fresh context (own storage) and page; console errors are collected. */
	newPage(): Promise<{ context: BrowserContext; page: Page; errors: string[] }>;
	close(): Promise<void>;
}

/** One browser and one static server for a test file; `handle` may answer requests itself. */
export async function startSession(root = buildRoot, handle?: RequestHandler): Promise<E2eSession> {
	const server = await serveStatic(root, handle);
	const browser = await launchChromium();
	return {
		browser,
		server,
		baseUrl: server.url,
		async newPage() {
			const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
			const page = await context.newPage();
			const errors: string[] = [];
			page.on('pageerror', (error) => errors.push(error.message));
			page.on('console', (message) => {
				if (message.type() === 'error') errors.push(message.text());
			});
			return { context, page, errors };
		},
		async close() {
			await browser.close();
			await server.close();
		}
	};
}
