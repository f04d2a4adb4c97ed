// Types of the example project build script, for the test that checks the committed archive.
export declare const archivePath: string;
export declare const archiveFolder: string;
/** Every file of the archive, by path inside it. */
export declare function exampleProjectFiles(): Record<string, Uint8Array>;
export declare function buildExampleProjectArchive(): Promise<Uint8Array>;
